// The spectrum view's frame rate: the built document in headless Chromium (software rendering)
// at display scale 11, requestAnimationFrame callbacks and spectrum paints counted over five
// seconds while every request gets a new frame. Two sources: smooth mock frames; and the real
// frames the engine sent while playing the demo phrase (bench/fixtures, written by
// nivora_record_spectrum_frames), in their order, over and over. The frames are served inside
// the page, as fast as the plug-in's own protocol would, so the painter sets the pace. The page's
// main-thread time per paint (Chromium's TaskDuration) tells painters apart where both reach the
// display rate.
// Run with `npm run bench:frames` after `npm run build`; prints one line per source.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gunzipSync } from 'node:zlib';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { Browser, defaultState, SPECTRUM_URL } from '../e2e/harness';
import { mockFrame } from '../e2e/mockFrame';

const SECONDS = 5;
const demoFrames = gunzipSync(readFileSync(join(import.meta.dirname, 'fixtures', 'demo-spectrum-frames.jsonl.gz')))
  .toString('utf8')
  .split('\n')
  .filter((line) => line.length > 0);

let browser: Browser;
beforeAll(async () => {
  browser = await Browser.launch();
});
afterAll(async () => {
  await browser.close();
});

async function measure(name: string, frames: string[]): Promise<void> {
  const editor = await browser.open({
    initialState: defaultState([{ name: 'VeskPlugin__DisplayScale', detail: { value: 11 } }]),
  });
  const cdp = await browser.context.newCDPSession(editor.page);
  await cdp.send('Performance.enable');
  const busy = async () =>
    ((await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration')?.value ?? 0) * 1000;
  let busyAtStart = 0;
  await editor.page.exposeFunction('benchStarted', async () => {
    busyAtStart = await busy();
  });
  const result = await editor.page.evaluate(
    ([texts, url, seconds]) =>
      new Promise<{ frames: number; paints: number; served: number }>((resolve) => {
        let served = 0;
        const pageFetch = window.fetch.bind(window);
        window.fetch = (input, init) =>
          String(input) === url ? Promise.resolve(new Response(texts[served++ % texts.length])) : pageFetch(input, init);
        // A paint starts by clearing the spectrum canvas.
        let paints = 0;
        const clear = CanvasRenderingContext2D.prototype.clearRect;
        CanvasRenderingContext2D.prototype.clearRect = function (this: CanvasRenderingContext2D, ...args) {
          if (this.canvas.closest('[data-testid="spectrum"]')) paints += 1;
          return clear.apply(this, args);
        };
        setTimeout(async () => {
          await (window as unknown as { benchStarted: () => Promise<void> }).benchStarted();
          const start = { paints, served };
          let frames = 0;
          const end = performance.now() + seconds * 1000;
          const tick = (now: number) => {
            frames += 1;
            if (now < end) requestAnimationFrame(tick);
            else resolve({ frames, paints: paints - start.paints, served: served - start.served });
          };
          requestAnimationFrame(tick);
        }, 1000);
      }),
    [frames, SPECTRUM_URL, SECONDS] as const,
  );
  const busyMs = (await busy()) - busyAtStart;
  const rate = (n: number) => (n / SECONDS).toFixed(1);
  console.log(
    `${name}: ${rate(result.paints)} spectrum paints per second, ${rate(result.frames)} display frames per second, ` +
      `${rate(result.served)} spectrum frames served per second; page main thread busy ${(busyMs / result.paints).toFixed(2)} ms per paint`,
  );
  expect(result.paints).toBeGreaterThan(0);
  await editor.close();
}

it('draws smooth mock frames at the display frame rate', async () => {
  const frames = Array.from({ length: 60 }, (_, n) => {
    const frame = mockFrame(869);
    frame.sparkleLeftDb = frame.sparkleLeftDb.map((v, i) => v + 6 * Math.sin(n * 0.3 + i));
    return JSON.stringify(frame);
  });
  await measure('mock frames', frames);
}, 60_000);

it('draws the engine frames of the demo at the display frame rate', async () => {
  await measure(`demo frames (${demoFrames.length} recorded)`, demoFrames);
}, 60_000);
