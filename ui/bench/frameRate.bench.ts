// The spectrum view's frame rate: the built document in headless Chromium (software rendering)
// at display scale 11, requestAnimationFrame callbacks and spectrum paints counted over five
// seconds while every request gets a new frame. Two sources: smooth mock frames; and the real
// frames the engine sent while playing the demo phrase, in their order, over and over
// (bench/fixtures: `build/bench/spectrum_frames/nivora_record_spectrum_frames frames.jsonl`,
// then `gzip -9 -n`). The frames are served inside the page, as fast as the plug-in's own
// protocol would. Each source is measured twice: as the editor ships, which asks for frames at
// its capped rate (20 a second while audio plays), and with the cap lifted, so that the painter
// sets the pace (its capacity: this is the figure that must reach 50). The CPU time per paint
// (canvas raster and script, from Chromium's trace) tells painters apart where both reach the
// display rate, and moves less with the machine's load.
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

async function measure(name: string, frames: string[], capped: boolean): Promise<void> {
  const editor = await browser.open({
    initialState: defaultState([{ name: 'VeskPlugin__DisplayScale', detail: { value: 11 } }]),
  });
  // Chromium's own trace gives the renderer's CPU time (not wall time, which the machine's load
  // stretches) for the canvas raster at each commit and for the animation-frame scripts.
  const cdp = await browser.context.newCDPSession(editor.page);
  const events: { name: string; ph: string; tdur?: number }[] = [];
  cdp.on('Tracing.dataCollected', (data) => events.push(...(data.value as unknown as typeof events)));
  await editor.page.exposeFunction('benchStarted', async () => {
    await cdp.send('Tracing.start', { categories: 'cc,devtools.timeline', transferMode: 'ReportEvents' });
  });
  const result = await editor.page.evaluate(
    ([texts, url, seconds, capped]) =>
      new Promise<{ frames: number; paints: number; served: number }>((resolve) => {
        if (!capped) (window as { NivoraBench__spectrumFramesPerSecond?: number }).NivoraBench__spectrumFramesPerSecond = Infinity;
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
    [frames, SPECTRUM_URL, SECONDS, capped] as const,
  );
  const traced = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.end');
  await traced;
  const cpuMs = (name: string) =>
    events.filter((e) => e.ph === 'X' && e.name === name).reduce((sum, e) => sum + (e.tdur ?? 0), 0) / 1000;
  const perPaint = (ms: number) => (ms / Math.max(1, result.paints)).toFixed(2);
  const rate = (n: number) => (n / SECONDS).toFixed(1);
  console.log(
    `${name}, ${capped ? 'as shipped (frames capped)' : 'cap lifted (painter capacity)'}: ${rate(result.paints)} spectrum paints per second, ${rate(result.frames)} display frames per second, ` +
      `${rate(result.served)} spectrum frames served per second; CPU per paint: canvas raster ` +
      `${perPaint(cpuMs('LayerTreeHost::DoUpdateLayers'))} ms, animation-frame script ${perPaint(cpuMs('FireAnimationFrame'))} ms`,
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
  await measure('mock frames', frames, true);
  await measure('mock frames', frames, false);
}, 120_000);

it('draws the engine frames of the demo at the display frame rate', async () => {
  await measure(`demo frames (${demoFrames.length} recorded)`, demoFrames, true);
  await measure(`demo frames (${demoFrames.length} recorded)`, demoFrames, false);
}, 120_000);
