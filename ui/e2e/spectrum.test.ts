import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Browser, defaultState, SPECTRUM_URL } from './harness';
import { mockFrame } from './mockFrame';

const LOW_CUT = 8;
const HIGH_CUT = 9;

let browser: Browser;
beforeAll(async () => {
  browser = await Browser.launch();
});
afterAll(async () => {
  await browser.close();
});

describe('cut handles', () => {
  it('the Low Cut handle stops at the High Cut frequency, inside one gesture', async () => {
    const editor = await browser.open({
      initialState: defaultState([{ name: 'VeskPlugin__ParameterValue', detail: { id: HIGH_CUT, base: 0.6, mod: 0 } }]),
    });
    await editor.clearMessages();
    const handle = (await editor.page.locator('[data-testid="cut-low"]').boundingBox())!;
    const mouse = editor.page.mouse;
    await mouse.move(handle.x + handle.width / 2, handle.y + 50);
    await mouse.down();
    for (let x = 100; x <= 900; x += 100) await mouse.move(x, handle.y + 50);
    await mouse.up();
    const messages = (await editor.messages()).filter((m) => /Parameter/.test(m.type));
    expect(messages[0]).toEqual({ type: 'BeginParameterGesture', id: LOW_CUT });
    expect(messages.at(-1)).toEqual({ type: 'EndParameterGesture', id: LOW_CUT });
    const values = messages.filter((m) => m.type === 'SetParameterValue').map((m) => m.base as number);
    expect(Math.max(...values)).toBeCloseTo(0.6, 9);
    expect(values.at(-1)).toBeCloseTo(0.6, 9);
    await editor.close();
  });
});

describe('frames', () => {
  it('ignores a frame with unequal arrays and keeps polling', async () => {
    const good = mockFrame(64);
    const bad = { ...mockFrame(64), sparkleShimmerDb: [0, 0, 0] };
    let replies = 0;
    const editor = await browser.open({ spectrum: () => (++replies <= 2 ? good : bad) });
    const view = editor.page.locator('[data-testid="spectrum"]');
    await expect.poll(() => view.getAttribute('data-bands')).toBe('64');
    await expect.poll(() => replies, { timeout: 3000 }).toBeGreaterThan(6);
    expect(await view.getAttribute('data-bands')).toBe('64');
    await editor.close();
  });

  it('stops polling after a reply that is not JSON', async () => {
    let replies = 0;
    const editor = await browser.open({
      spectrum: () => {
        replies++;
        return 'not json';
      },
    });
    await editor.page.waitForTimeout(500);
    expect(replies).toBe(1);
    expect(editor.requests.filter((url) => url === SPECTRUM_URL)).toHaveLength(1);
    await editor.close();
  });
});
