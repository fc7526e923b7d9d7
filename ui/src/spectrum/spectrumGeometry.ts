// Axes of the spectrum view: log frequency across, dB up; and the cut handle arithmetic.

export const F_MIN = 20;
export const F_MAX = 20000;
export const DB_MIN = -60;
export const DB_MAX = 12;
export const HANDLE_INSET = 2;

const LOG_MIN = Math.log10(F_MIN);
const LOG_SPAN = Math.log10(F_MAX) - LOG_MIN; // 3 decades

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function xOf(f: number, width: number): number {
  return (width * (Math.log10(clamp(f, F_MIN, F_MAX)) - LOG_MIN)) / LOG_SPAN;
}

export function yOf(db: number, height: number): number {
  return height * (1 - (clamp(db, DB_MIN, DB_MAX) - DB_MIN) / (DB_MAX - DB_MIN));
}

/** A level as a 0..1 height. */
export function levelHeight(db: number): number {
  return (clamp(db, DB_MIN, DB_MAX) - DB_MIN) / (DB_MAX - DB_MIN);
}

export interface Point {
  x: number;
  y: number;
}

/** Points of a curve; bands without a usable frequency or level are skipped. */
export function curvePoints(hz: number[], db: number[], width: number, height: number): Point[] {
  const points: Point[] = [];
  for (let i = 0; i < hz.length; i++) {
    const f = hz[i];
    const level = db[i];
    if (!Number.isFinite(f) || f <= 0 || !Number.isFinite(level)) continue;
    points.push({ x: xOf(f, width), y: yOf(level, height) });
  }
  return points;
}

/**
 * Smooth curve: quadratic segments through the midpoints, straight into the last point. A
 * segment whose three points share one level is a straight line; a run of them (most bands of a
 * real frame rest at the floor) goes into the path as one line.
 */
export function traceCurve(path: Pick<CanvasRenderingContext2D, 'moveTo' | 'quadraticCurveTo' | 'lineTo'>, points: Point[]): void {
  if (points.length === 0) return;
  path.moveTo(points[0].x, points[0].y);
  let flatTo: Point | null = null;
  for (let i = 1; i < points.length - 1; i++) {
    const prev = points[i - 1];
    const point = points[i];
    const next = points[i + 1];
    const end = { x: (point.x + next.x) / 2, y: (point.y + next.y) / 2 };
    if (prev.y === point.y && next.y === point.y) {
      flatTo = end;
      continue;
    }
    if (flatTo) path.lineTo(flatTo.x, flatTo.y);
    flatTo = null;
    path.quadraticCurveTo(point.x, point.y, end.x, end.y);
  }
  const last = points[points.length - 1];
  path.lineTo(last.x, last.y);
}

/** Cut frequency of a 0..1 position. */
export function cutFrequency(position: number): number {
  return 10 ** (LOG_MIN + clamp(position, 0, 1) * LOG_SPAN);
}

export function cutPosition(f: number): number {
  return (Math.log10(f) - LOG_MIN) / LOG_SPAN;
}

/** The two cut frequencies; High Cut never lies below Low Cut. */
export function cutFrequencies(lowCut: number, highCut: number): { low: number; high: number } {
  const low = cutFrequency(lowCut);
  return { low, high: clamp(cutFrequency(highCut), low, F_MAX) };
}

/** The new base of a dragged handle, which cannot pass the other one. */
export function draggedCut(
  handle: 'low' | 'high',
  pointerX: number,
  grabOffset: number,
  viewLeft: number,
  viewWidth: number,
  cuts: { low: number; high: number },
): number {
  const position = clamp((pointerX - grabOffset - viewLeft) / viewWidth, 0, 1);
  const f = cutFrequency(position);
  const limited = handle === 'low' ? clamp(f, F_MIN, cuts.high) : clamp(f, cuts.low, F_MAX);
  return cutPosition(limited);
}

/** The handle line's x: on its frequency, but never closer than the inset to an edge. */
export function handleX(f: number, width: number): number {
  return clamp(xOf(f, width), HANDLE_INSET, Math.max(HANDLE_INSET, width - HANDLE_INSET));
}
