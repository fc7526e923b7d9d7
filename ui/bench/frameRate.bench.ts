// The spectrum view's frame rate: the built document in headless Chromium at display scale 11,
// live full-size frames served on every request, requestAnimationFrame callbacks counted over
// five seconds. Run with `npm run bench:frames` after `npm run build`; prints one line.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { Browser, defaultState } from '../e2e/harness';
import { mockFrame } from '../e2e/mockFrame';

let browser: Browser;
beforeAll(async () => {
  browser = await Browser.launch();
});
afterAll(async () => {
  await browser.close();
});

it('draws the spectrum at the display frame rate', async () => {
  let served = 0;
  const editor = await browser.open({
    initialState: defaultState([{ name: 'VeskPlugin__DisplayScale', detail: { value: 11 } }]),
    // A new frame each time, so every poll has something to draw.
    spectrum: () => {
      served += 1;
      const frame = mockFrame(869);
      frame.sparkleLeftDb = frame.sparkleLeftDb.map((v, i) => v + 6 * Math.sin(served * 0.3 + i));
      return frame;
    },
  });
  await editor.page.waitForTimeout(1000);
  const frames = await editor.page.evaluate(
    () =>
      new Promise<number>((resolve) => {
        let count = 0;
        const end = performance.now() + 5000;
        const tick = (now: number) => {
          count += 1;
          if (now < end) requestAnimationFrame(tick);
          else resolve(count);
        };
        requestAnimationFrame(tick);
      }),
  );
  const fps = frames / 5;
  console.log(`spectrum view: ${fps.toFixed(1)} frames per second, ${served} spectrum frames served`);
  expect(served).toBeGreaterThan(0);
  await editor.close();
}, 60_000);
