// How fast the glow ripples, following Rate on a log scale.

function smoothBlend(x: number, a: number, b: number): number {
  const w = Math.min(1, Math.max(0, (Math.log10(x) - Math.log10(a)) / (Math.log10(b) - Math.log10(a))));
  return w * w * (3 - 2 * w);
}

/** Phase units per second at a Rate in Hz. */
export function phaseSpeed(rate: number): number {
  const r = Math.min(100, Math.max(0.1, rate));
  return r <= 5 ? 0.02 + (3 - 0.02) * smoothBlend(r, 0.1, 5) : 3 + (15 - 3) * smoothBlend(r, 5, 100);
}
