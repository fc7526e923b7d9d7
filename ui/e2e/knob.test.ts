import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { Browser, type Editor, type Message } from './harness';

const MIX = 0;
const LENGTH = 1;
const DECAY = 4;

let browser: Browser;
let editor: Editor;
beforeAll(async () => {
  browser = await Browser.launch();
});
afterAll(async () => {
  await browser.close();
});
beforeEach(async () => {
  editor = await browser.open();
  await editor.clearMessages();
});
afterEach(async () => {
  await editor.close();
});

/** Gesture and value messages, without the cursor lock and keyboard ones. */
async function parameterMessages(): Promise<Message[]> {
  return (await editor.messages()).filter((m) => /Parameter/.test(m.type));
}

async function dragVertically(name: string, dy: number, steps = 10): Promise<void> {
  const { x, y } = await editor.dialCentre(name);
  const mouse = editor.page.mouse;
  await mouse.move(x, y);
  await mouse.down();
  for (let i = 1; i <= steps; i++) await mouse.move(x, y + (dy * i) / steps);
  await mouse.up();
}

describe('drag', () => {
  it('100 px up takes Mix from 0.5 to 1 inside one gesture, with the cursor locked and hidden', async () => {
    await dragVertically('Mix', -100);
    const messages = await parameterMessages();
    expect(messages[0]).toEqual({ type: 'BeginParameterGesture', id: MIX });
    expect(messages.at(-1)).toEqual({ type: 'EndParameterGesture', id: MIX });
    const values = messages.filter((m) => m.type === 'SetParameterValue');
    expect(values.length).toBeGreaterThan(3);
    expect(values.at(-1)).toEqual({ type: 'SetParameterValue', id: MIX, base: 1 });
    const locks = (await editor.messages()).filter((m) => m.type === 'SetCursorLock');
    expect(locks).toEqual([
      { type: 'SetCursorLock', locked: true, hide: true },
      { type: 'SetCursorLock', locked: false, hide: false },
    ]);
  });

  it('with Shift held the same move adds only 0.05', async () => {
    await editor.page.keyboard.down('Shift');
    await dragVertically('Mix', -100);
    await editor.page.keyboard.up('Shift');
    const values = (await parameterMessages()).filter((m) => m.type === 'SetParameterValue');
    expect(values.at(-1)!.base as number).toBeCloseTo(0.55, 9);
  });

  it('follows raw movement from the cursor lock, not the pinned pointer', async () => {
    const { x, y } = await editor.dialCentre('Mix');
    await editor.page.mouse.move(x, y);
    await editor.page.mouse.down();
    await editor.raise('VeskPlugin__CursorLockMove', { movementX: 0, movementY: -40, shiftKey: false, altKey: false });
    await editor.page.mouse.move(x, y + 1); // the pinned pointer
    await editor.raise('VeskPlugin__CursorLockEnd', { shiftKey: false, altKey: false });
    const messages = await parameterMessages();
    expect(messages.map((m) => m.type)).toEqual(['BeginParameterGesture', 'SetParameterValue', 'EndParameterGesture']);
    expect(messages[1].base as number).toBeCloseTo(0.7, 9);
    await editor.page.mouse.up();
  });

  it('a press outside the dial circle starts nothing', async () => {
    const box = (await editor.page.locator('[data-knob="Mix"] canvas').boundingBox())!;
    await editor.page.mouse.click(box.x + 2, box.y + 2);
    expect(await parameterMessages()).toEqual([]);
  });
});

describe('wheel', () => {
  it('one notch changes p by 0.05; a burst sends one begin and one end about 500 ms after the last notch', async () => {
    const { x, y } = await editor.dialCentre('Mix');
    await editor.page.mouse.move(x, y);
    for (let i = 0; i < 3; i++) {
      await editor.page.mouse.wheel(0, -100);
      await editor.page.waitForTimeout(100);
    }
    await expect.poll(async () => (await parameterMessages()).at(-1)?.type, { timeout: 3000, interval: 50 }).toBe('EndParameterGesture');
    // Timed in the page: the end follows the last notch's value by the burst's 500 ms.
    const all = await editor.messages();
    const times = await editor.messageTimes();
    const lastValue = all.findLastIndex((m) => m.type === 'SetParameterValue');
    const end = all.findLastIndex((m) => m.type === 'EndParameterGesture');
    expect(times[end] - times[lastValue]).toBeGreaterThanOrEqual(495);
    expect(times[end] - times[lastValue]).toBeLessThan(900);
    const messages = await parameterMessages();
    expect(messages.map((m) => m.type)).toEqual([
      'BeginParameterGesture',
      'SetParameterValue',
      'SetParameterValue',
      'SetParameterValue',
      'EndParameterGesture',
    ]);
    expect(messages.slice(1, 4).map((m) => m.base as number).map((v) => Math.round(v * 1000) / 1000)).toEqual([0.55, 0.6, 0.65]);
  });
});

describe('reset and text entry', () => {
  it('double-click sets Decay to its default outside any gesture; Ctrl+double-click does not', async () => {
    await editor.raise('VeskPlugin__ParameterValue', { id: DECAY, base: 0.4, mod: 0 });
    const canvas = editor.page.locator('[data-knob="Decay"] canvas');
    await canvas.dblclick();
    const messages = await parameterMessages();
    const reset = messages.findIndex((m) => m.type === 'SetParameterValue');
    expect(messages[reset]).toEqual({ type: 'SetParameterValue', id: DECAY, base: 0 });
    // Presses start and end their own (empty) drags; the reset comes after the last one.
    expect(messages.slice(reset + 1)).toEqual([]);
    expect(messages.slice(0, reset).filter((m) => m.type === 'SetParameterValue')).toEqual([]);

    await editor.raise('VeskPlugin__ParameterValue', { id: DECAY, base: 0.4, mod: 0 });
    await editor.clearMessages();
    await editor.page.locator('[data-knob="Decay"] [data-testid="value-text"]').dblclick({ modifiers: ['Control'] });
    expect((await parameterMessages()).filter((m) => m.type === 'SetParameterValue')).toEqual([]);
  });

  it.each([
    ['Mix', '150', MIX, 1],
    ['Mix', '-12x.3.4', MIX, 0], // letters refused, second "." dropped, then clamped
    ['Length', '2 s', LENGTH, 0.5 + (0.5 * Math.log(2)) / Math.log(50)],
    ['Length', 'abc', LENGTH, 0],
  ])('Ctrl-click entry on %s of "%s"', async (name, text, id, base) => {
    await editor.page.locator(`[data-knob="${name}"] canvas`).click({ modifiers: ['Control'] });
    const input = editor.page.locator(`[data-knob="${name}"] input`);
    await expect.poll(() => input.evaluate((el) => el === document.activeElement)).toBe(true);
    await editor.page.keyboard.type(text);
    await editor.page.keyboard.press('Enter');
    const messages = await parameterMessages();
    expect(messages).toHaveLength(1); // no gesture: the press never reached the dial
    expect(messages[0].id).toBe(id);
    expect(messages[0].base as number).toBeCloseTo(base, 9);
  });

  it('Escape leaves the entry without a change', async () => {
    await editor.page.locator('[data-knob="Mix"] canvas').click({ modifiers: ['Meta'] });
    await editor.page.keyboard.type('20');
    await editor.page.keyboard.press('Escape');
    expect(await parameterMessages()).toEqual([]);
    expect(await editor.page.locator('[data-knob="Mix"] [data-testid="value-text"]').textContent()).toBe('50.00 %');
  });
});
