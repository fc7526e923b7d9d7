import { levelHeight } from './spectrumGeometry';

// The soft glow rising above the target curve, computed per column at half resolution into
// one reused pixel buffer.

export type Rgb = readonly [number, number, number];
export type GlowColours = readonly [Rgb, Rgb, Rgb];

export const GLOW_BUFFER_SCALE = 2;
const ALPHA_EXPONENT = 1.25;
const MIN_ALPHA = 0.01;
const DEFAULT_PEAK_RATIO = 0.7;
const NEIGHBOUR_REACH = 10;
const WIDEN = 0.55;

export interface GlowBands {
  /** Band x positions in CSS pixels, ascending. */
  x: number[];
  /** Level of each band in dB (the glow's source). */
  db: number[];
  /** Target level of each band as a 0..1 height. */
  targetHeight: number[];
}

export interface PixelBuffer {
  width: number;
  height: number;
  data: Uint8ClampedArray<ArrayBuffer>;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function bandAlpha(db: number, peakAlpha: number): number {
  if (!Number.isFinite(db)) return 0;
  return peakAlpha * levelHeight(db) ** ALPHA_EXPONENT;
}

/** Alpha of one row at height h (0 bottom, 1 top) under a column's top and strength. */
export function rowAlpha(h: number, top: number, strength: number): number {
  const a1 = clamp(top - 0.24, 0, 1);
  const a2 = clamp(top - 0.1, 0, 1);
  const part = (from: number, to: number, start: number, end: number) =>
    to <= from ? end : start + ((h - from) / (to - from)) * (end - start);
  if (h <= a1) return part(0, a1, 0, 0.16 * strength);
  if (h <= a2) return part(a1, a2, 0.16 * strength, 0.45 * strength);
  if (h <= top) return part(a2, top, 0.45 * strength, strength);
  return part(top, 1, strength, 0.3 * strength);
}

function colourAt(colours: GlowColours, u: number): Rgb {
  const [a, b, t] = u <= 0.5 ? [colours[0], colours[1], u / 0.5] : [colours[1], colours[2], (u - 0.5) / 0.5];
  const tt = clamp(t, 0, 1);
  return [0, 1, 2].map((i) => Math.round(a[i] + (b[i] - a[i]) * tt)) as unknown as Rgb;
}

/** Index of the first position at or above `from` in ascending positions. */
function firstWithin(x: number[], from: number): number {
  let lo = 0;
  let hi = x.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (x[mid] < from) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export class GlowRenderer {
  private buffer: PixelBuffer = { width: 0, height: 0, data: new Uint8ClampedArray(0) };
  /** The first and last column the last render lit; null when it lit none. */
  litColumns: { first: number; last: number } | null = null;
  private sums = new Float64Array(0);
  private heightSums = new Float64Array(0);

  /** Renders one pass for a view of width × height CSS pixels; returns the reused buffer. */
  render(bands: GlowBands, width: number, height: number, phase: number, colours: GlowColours, peakAlpha: number): PixelBuffer {
    const cols = Math.max(1, Math.ceil(width / GLOW_BUFFER_SCALE));
    const rows = Math.max(1, Math.ceil(height / GLOW_BUFFER_SCALE));
    this.resize(cols, rows);
    const { data } = this.buffer;
    data.fill(0);
    const sums = this.sums.fill(0);
    const heightSums = this.heightSums.fill(0);
    const columnWidth = width / cols;
    const n = bands.x.length;

    for (let i = 0; i < n; i++) {
      const alpha = bandAlpha(bands.db[i], peakAlpha);
      if (alpha < MIN_ALPHA) continue;
      const x = bands.x[i];
      const hasPrev = i > 0;
      const hasNext = i < n - 1;
      const halfPrev = hasPrev ? (x - bands.x[i - 1]) / 2 : 0;
      const halfNext = hasNext ? (bands.x[i + 1] - x) / 2 : 0;
      const leftReach = hasPrev ? halfPrev : hasNext ? Math.max(halfNext, 2) : 4;
      const rightReach = hasNext ? halfNext : hasPrev ? Math.max(halfPrev, 2) : 4;
      const left = clamp(x - leftReach, 0, width);
      const right = clamp(x + rightReach, 0, width);
      const centre = (left + right) / 2;
      const extent = right - left;
      const wideLeft = clamp(left - WIDEN * extent, 0, width);
      const wideRight = clamp(right + WIDEN * extent, 0, width);
      if (wideRight <= wideLeft) continue;

      let weightSum = 0;
      let heightSum = 0;
      // The positions ascend: only the bands within reach of the centre, in the same order.
      let j = firstWithin(bands.x, centre - NEIGHBOUR_REACH);
      for (; j < n && bands.x[j] <= centre + NEIGHBOUR_REACH; j++) {
        const distance = Math.abs(bands.x[j] - centre);
        if (distance > NEIGHBOUR_REACH) continue;
        const weight = 1 - distance / NEIGHBOUR_REACH;
        weightSum += weight;
        heightSum += weight * bands.targetHeight[j];
      }
      const heightTarget = weightSum > 0 ? heightSum / weightSum : DEFAULT_PEAK_RATIO;

      const reach = Math.max(centre - wideLeft, wideRight - centre);
      const firstColumn = Math.max(0, Math.ceil(wideLeft / columnWidth - 0.5));
      const lastColumn = Math.min(cols - 1, Math.floor(wideRight / columnWidth - 0.5));
      for (let c = firstColumn; c <= lastColumn; c++) {
        const cx = (c + 0.5) * columnWidth;
        const v = 1 - clamp(Math.abs(cx - centre) / reach, 0, 1);
        const weight = alpha * v * v * (3 - 2 * v);
        sums[c] += weight;
        heightSums[c] += weight * heightTarget;
      }
    }

    this.litColumns = null;
    for (let c = 0; c < cols; c++) {
      const sum = sums[c];
      if (sum < MIN_ALPHA) continue;
      if (this.litColumns) this.litColumns.last = c;
      else this.litColumns = { first: c, last: c };
      const strength = Math.min(sum, peakAlpha);
      const u = ((c + 0.5) * columnWidth) / width;
      const wobble =
        0.0275 * Math.sin(1.35 * phase + 5.8 * Math.PI * u) +
        0.0185 * Math.sin(2.4 * phase + 14 * Math.PI * u) +
        0.0135 * Math.sin(3.4 * Math.PI * u - 0.55 * phase);
      const top = clamp(DEFAULT_PEAK_RATIO + (heightSums[c] / sum - DEFAULT_PEAK_RATIO) * 0.4 + wobble, 0.2, 0.85);
      const [r, g, b] = colourAt(colours, u);
      for (let row = 0; row < rows; row++) {
        const h = 1 - (row + 0.5) / rows;
        const a = Math.round(clamp(rowAlpha(h, top, strength), 0, 1) * 255);
        const k = (row * cols + c) * 4;
        data[k] = r;
        data[k + 1] = g;
        data[k + 2] = b;
        data[k + 3] = a;
      }
    }
    return this.buffer;
  }

  private resize(cols: number, rows: number): void {
    if (this.buffer.width === cols && this.buffer.height === rows) return;
    this.buffer = { width: cols, height: rows, data: new Uint8ClampedArray(cols * rows * 4) };
    this.sums = new Float64Array(cols);
    this.heightSums = new Float64Array(cols);
  }
}
