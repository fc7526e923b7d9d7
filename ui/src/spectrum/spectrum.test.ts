import { describe, expect, it } from 'vitest';
import { phaseSpeed } from './animationPhase';
import { GlowRenderer, rowAlpha, type GlowColours } from './glowRenderer';
import { SpectrumFetcher } from './spectrumFetcher';
import { acceptFrame } from './spectrumFrame';
import { cutFrequencies, draggedCut, handleX, traceCurve, xOf, yOf } from './spectrumGeometry';
import { sparkleColour } from './spectrumPainter';
import { starPositions } from './starField';

const frame = (n: number, shimmer = n) => ({
  hz: Array.from({ length: n }, (_, i) => 100 * (i + 1)),
  targetDb: Array(n).fill(-30),
  sparkleLeftDb: Array(n).fill(-20),
  sparkleRightDb: Array(n).fill(-20),
  sparkleShimmerDb: Array(shimmer).fill(-40),
});

describe('frame validation', () => {
  it.each<[string, unknown, boolean]>([
    ['five equal arrays', frame(3), true],
    ['the smallest frame', frame(2), true],
    ['one band only', frame(1), false],
    ['unequal lengths', frame(3, 2), false],
    ['a missing array', { ...frame(3), hz: undefined }, false],
    ['null', null, false],
    ['an array', [1, 2], false],
  ])('%s', (_name, reply, accepted) => {
    expect(acceptFrame(reply) !== null).toBe(accepted);
  });
});

describe('fetching', () => {
  const reply = (body: unknown, ok = true) => Promise.resolve({ ok, text: () => Promise.resolve(JSON.stringify(body)) } as Response);
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

  it('keeps one request in flight, and keeps the frame over invalid replies', async () => {
    const bodies: unknown[] = [frame(3), frame(3, 1), null];
    let calls = 0;
    const fetcher = new SpectrumFetcher('http://spectrum.localhost/fetch', () => reply(bodies[calls++]));
    fetcher.poll();
    fetcher.poll(); // still in flight
    expect(calls).toBe(1);
    await settle();
    expect(fetcher.frame?.hz).toEqual([100, 200, 300]);
    for (let i = 0; i < 2; i++) {
      fetcher.poll();
      await settle();
    }
    expect(calls).toBe(3);
    expect(fetcher.frame?.hz).toEqual([100, 200, 300]);
  });

  it('announces a frame only when the reply differs from the last one', async () => {
    const bodies: unknown[] = [frame(3), frame(3), frame(4), frame(4), frame(3)];
    let calls = 0;
    let announced = 0;
    const fetcher = new SpectrumFetcher('http://spectrum.localhost/fetch', () => reply(bodies[calls++]));
    fetcher.onFrame = () => announced++;
    for (let i = 0; i < bodies.length; i++) {
      fetcher.poll();
      await settle();
    }
    expect(calls).toBe(5);
    expect(announced).toBe(3);
    expect(fetcher.frame?.hz).toHaveLength(3);
  });

  it('stops for good after a failed request', async () => {
    let calls = 0;
    const fetcher = new SpectrumFetcher('http://spectrum.localhost/fetch', () => (calls++, reply(null, false)));
    fetcher.poll();
    await settle();
    fetcher.poll();
    expect(calls).toBe(1);
    expect(fetcher.failed).toBe(true);
  });
});

describe('axes and handles', () => {
  it('maps the ends of the axes to the edges', () => {
    expect(xOf(20, 900)).toBe(0);
    expect(xOf(20000, 900)).toBeCloseTo(900, 9);
    expect(xOf(632.456, 900)).toBeCloseTo(450, 3);
    expect(xOf(5, 900)).toBe(0);
    expect(yOf(12, 144)).toBe(0);
    expect(yOf(-60, 144)).toBe(144);
    expect(yOf(-100, 144)).toBe(144);
  });

  it('keeps High Cut above Low Cut and neither handle can pass the other', () => {
    const cuts = cutFrequencies(0.7, 0.4);
    expect(cuts.high).toBe(cuts.low);
    const open = cutFrequencies(0.2, 0.6);
    expect(draggedCut('low', 5000, 0, 0, 1000, open)).toBeCloseTo(0.6, 12);
    expect(draggedCut('high', -50, 0, 0, 1000, open)).toBeCloseTo(0.2, 12);
    expect(draggedCut('low', 310, 10, 0, 1000, open)).toBeCloseTo(0.3, 12); // grab offset
  });

  it('keeps the handle lines off the edges', () => {
    expect(handleX(20, 900)).toBe(2);
    expect(handleX(20000, 900)).toBe(898);
  });

  it('traces quadratic segments through the midpoints, straight into the last point', () => {
    const calls: string[] = [];
    traceCurve(
      {
        moveTo: (x, y) => calls.push(`M${x},${y}`),
        quadraticCurveTo: (cx, cy, x, y) => calls.push(`Q${cx},${cy} ${x},${y}`),
        lineTo: (x, y) => calls.push(`L${x},${y}`),
      },
      [{ x: 0, y: 0 }, { x: 10, y: 10 }, { x: 20, y: 0 }, { x: 30, y: 10 }],
    );
    expect(calls).toEqual(['M0,0', 'Q10,10 15,5', 'Q20,0 25,5', 'L30,10']);
  });

  it('draws a run of bands at one level as one line between the same ends', () => {
    const calls: string[] = [];
    traceCurve(
      {
        moveTo: (x, y) => calls.push(`M${x},${y}`),
        quadraticCurveTo: (cx, cy, x, y) => calls.push(`Q${cx},${cy} ${x},${y}`),
        lineTo: (x, y) => calls.push(`L${x},${y}`),
      },
      [0, 5, 5, 5, 5, 0].map((y, i) => ({ x: 10 * i, y })),
    );
    expect(calls).toEqual(['M0,0', 'Q10,5 15,5', 'L35,5', 'Q40,5 45,2.5', 'L50,0']);
  });
});

describe('animation', () => {
  it.each([
    [5, 3],
    [0.1, 0.02],
    [0.01, 0.02],
    [100, 15],
    [500, 15],
  ])('at Rate %d the phase advances %d per second', (rate, speed) => {
    expect(phaseSpeed(rate)).toBeCloseTo(speed, 12);
  });

  it('rises monotonically with Rate', () => {
    const rates = [0.1, 0.3, 1, 2, 5, 10, 30, 100];
    const speeds = rates.map(phaseSpeed);
    expect([...speeds].sort((a, b) => a - b)).toEqual(speeds);
  });
});

describe('glow', () => {
  const colours: GlowColours = [[10, 20, 30], [40, 50, 60], [70, 80, 90]];
  const bands = (db: number) => ({ x: [20, 40, 60, 80], db: [db, db, db, db], targetHeight: [0.5, 0.5, 0.5, 0.5] });
  const maxAlpha = (data: Uint8ClampedArray) => Math.max(...data.filter((_, i) => i % 4 === 3));

  it('a band at -60 dB adds no glow; at 12 dB or above it glows at full strength', () => {
    const renderer = new GlowRenderer();
    expect(maxAlpha(renderer.render(bands(-60), 100, 40, 0, colours, 0.88).data)).toBe(0);
    const full = maxAlpha(renderer.render(bands(12), 100, 40, 0, colours, 0.88).data);
    expect(full).toBe(Math.round(0.88 * 255));
    expect(maxAlpha(renderer.render(bands(30), 100, 40, 0, colours, 0.88).data)).toBe(full);
  });

  it('works at half resolution and leaves columns without bands clear', () => {
    const buffer = new GlowRenderer().render({ x: [10], db: [12], targetHeight: [0.5] }, 101, 41, 0, colours, 1);
    expect([buffer.width, buffer.height]).toEqual([51, 21]);
    const columnAlpha = (c: number) => Math.max(...Array.from({ length: 21 }, (_, r) => buffer.data[(r * 51 + c) * 4 + 3]));
    expect(columnAlpha(5)).toBeGreaterThan(0);
    expect(columnAlpha(40)).toBe(0);
  });

  it('rows fade in to the top of the glow and out above it', () => {
    expect(rowAlpha(0, 0.7, 1)).toBe(0);
    expect(rowAlpha(0.46, 0.7, 1)).toBeCloseTo(0.16, 12);
    expect(rowAlpha(0.6, 0.7, 1)).toBeCloseTo(0.45, 12);
    expect(rowAlpha(0.7, 0.7, 1)).toBeCloseTo(1, 12);
    expect(rowAlpha(1, 0.7, 1)).toBeCloseTo(0.3, 12);
  });
});

describe('sparkle line colours', () => {
  const colours: GlowColours = [[0, 100, 200], [100, 200, 0], [200, 0, 100]];
  it.each([
    [-1, 'rgba(0,100,200,0.644)'],
    [0, 'rgba(0,100,200,0.644)'],
    [0.2, 'rgba(50,150,100,0.782)'],
    [0.4, 'rgba(100,200,0,0.920)'],
    [0.7, 'rgba(150,100,50,0.828)'],
    [1, 'rgba(200,0,100,0.736)'],
    [2, 'rgba(200,0,100,0.736)'],
  ])('at %s of the width the line has the gradient stop colour blend %s', (u, colour) => {
    expect(sparkleColour(colours, u)).toBe(colour);
  });
});

describe('star field', () => {
  it('fills the turning square at the configured density, deterministically', () => {
    const a = starPositions(979, 165);
    const b = starPositions(979, 165);
    expect(a.side).toBeCloseTo(2 * Math.hypot(489.5, 1155), 9);
    expect(a.stars.length).toBe(Math.ceil((110 * a.side * a.side) / (979 * 165)));
    expect(a.stars).toEqual(b.stars);
    expect(a.stars.every(([x, y]) => x >= 0 && y >= 0 && x < a.side && y < a.side)).toBe(true);
  });
});
