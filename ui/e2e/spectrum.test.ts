import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Browser, defaultState, SPECTRUM_URL, type Editor } from './harness';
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

/** Counts, from now on, spectrum paints (each starts by clearing its canvas) and animation frames asked for. */
async function countWork(editor: Editor): Promise<() => Promise<{ paints: number; animationFrames: number }>> {
  await editor.page.evaluate(() => {
    const w = window as unknown as { __paints: number; __animationFrames: number };
    w.__paints = 0;
    w.__animationFrames = 0;
    const clear = CanvasRenderingContext2D.prototype.clearRect;
    CanvasRenderingContext2D.prototype.clearRect = function (this: CanvasRenderingContext2D, ...args) {
      if (this.canvas.closest('[data-testid="spectrum"]')) w.__paints += 1;
      return clear.apply(this, args);
    };
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => {
      w.__animationFrames += 1;
      return request(callback);
    };
  });
  return () =>
    editor.page.evaluate(() => {
      const w = window as unknown as { __paints: number; __animationFrames: number };
      return { paints: w.__paints, animationFrames: w.__animationFrames };
    });
}

describe('work', () => {
  it('paints a frame once: a repeated frame only polls, a moved cut paints again', async () => {
    const frame = mockFrame(64);
    let replies = 0;
    const editor = await browser.open({ spectrum: () => (replies++, frame) });
    const view = editor.page.locator('[data-testid="spectrum"]');
    await expect.poll(() => view.getAttribute('data-bands')).toBe('64');
    const work = await countWork(editor);
    await editor.page.waitForTimeout(500); // the loop falls idle
    const idle = await work();
    const repliesBefore = replies;
    await editor.page.waitForTimeout(1000);
    const after = await work();
    expect(after.paints).toBe(idle.paints);
    expect(after.animationFrames).toBe(idle.animationFrames);
    expect(replies - repliesBefore).toBeGreaterThan(3); // still polling, a few times a second
    expect(replies - repliesBefore).toBeLessThan(30);
    await editor.raise('VeskPlugin__ParameterValue', { id: LOW_CUT, base: 0.3, mod: 0 });
    await expect.poll(async () => (await work()).paints).toBeGreaterThan(after.paints);
    await editor.close();
  });

  it('while every frame is new, asks for and paints them at the capped rate, not the display rate', async () => {
    const editor = await browser.open();
    // Served inside the page, so that a reply is never the bottleneck.
    const texts = [0, 1, 2].map((n) => {
      const frame = mockFrame(64);
      frame.sparkleLeftDb = frame.sparkleLeftDb.map((v) => v + n);
      return JSON.stringify(frame);
    });
    await editor.page.evaluate(
      ([texts, url]) => {
        const w = window as unknown as { __served: number };
        w.__served = 0;
        const pageFetch = window.fetch.bind(window);
        window.fetch = (input, init) =>
          String(input) === url ? Promise.resolve(new Response(texts[w.__served++ % texts.length])) : pageFetch(input, init);
      },
      [texts, SPECTRUM_URL] as const,
    );
    const served = () => editor.page.evaluate(() => (window as unknown as { __served: number }).__served);
    await expect.poll(served).toBeGreaterThan(3);
    const work = await countWork(editor);
    const before = await served();
    await editor.page.waitForTimeout(2000);
    const done = await work();
    // 20 a second (the display's 60 would give about 120), with room for a loaded machine.
    const asked = (await served()) - before;
    expect(asked).toBeLessThanOrEqual(60);
    expect(asked).toBeGreaterThan(10);
    expect(done.paints).toBeLessThanOrEqual(60);
    expect(done.paints).toBeGreaterThan(10);
    await editor.close();
  });

  it('hidden, asks for no frames and no animation frames until shown again', async () => {
    let replies = 0;
    const editor = await browser.open({
      // A new frame every time, as while audio plays.
      spectrum: () => {
        replies++;
        const frame = mockFrame(64);
        frame.sparkleLeftDb = frame.sparkleLeftDb.map((v) => v + (replies % 7));
        return frame;
      },
    });
    await expect.poll(() => replies).toBeGreaterThan(3);
    const work = await countWork(editor);
    await editor.raise('VeskPlugin__Visibility', { visible: false });
    await editor.page.waitForTimeout(200); // a request still out lands
    const hidden = { replies, ...(await work()) };
    await editor.page.waitForTimeout(1000);
    expect({ replies, ...(await work()) }).toEqual(hidden);
    await editor.raise('VeskPlugin__Visibility', { visible: true });
    await expect.poll(() => replies).toBeGreaterThan(hidden.replies + 3);
    expect((await work()).paints).toBeGreaterThan(hidden.paints);
    await editor.close();
  });
});

