// A faint star field, slowly turning around a point far below the view.

export const STAR_DENSITY = 110;
export const STAR_SEED = 1031;
export const STAR_ROTATION_PERIOD_S = 5000;
export const STAR_COLOUR = 'rgba(255,230,210,0.5)';

export function starPivot(width: number, height: number): { x: number; y: number } {
  return { x: width / 2, y: 7 * height };
}

/** Side of the square that covers the view at any rotation about the pivot. */
export function starFieldSide(width: number, height: number): number {
  const pivot = starPivot(width, height);
  return 2 * Math.max(Math.hypot(width / 2, pivot.y), Math.hypot(width / 2, height - pivot.y));
}

function hash(n: number): number {
  const v = Math.sin((n + 1) * STAR_SEED) * 10000;
  return v - Math.floor(v);
}

/** Dot positions inside the square of the given side. */
export function starPositions(width: number, height: number): { side: number; stars: [number, number][] } {
  const side = starFieldSide(width, height);
  const count = Math.ceil((STAR_DENSITY * side * side) / (width * height));
  const stars: [number, number][] = [];
  for (let i = 0; i < count; i++) stars.push([Math.floor(hash(2 * i) * side), Math.floor(hash(2 * i + 1) * side)]);
  return { side, stars };
}

export function starRotation(seconds: number): number {
  return (2 * Math.PI * seconds) / STAR_ROTATION_PERIOD_S;
}
