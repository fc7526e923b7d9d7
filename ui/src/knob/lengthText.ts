// Length is stored as a 0..1 position; the user reads and types a time.

const SHORTEST_MS = 5;
const MIDDLE_MS = 1000;
const LONGEST_MS = 50000;

/** Milliseconds for a position, Infinity at 1. */
export function lengthMs(v: number): number {
  if (v >= 1) return Infinity;
  if (v <= 0.5) return SHORTEST_MS + (v / 0.5) * (MIDDLE_MS - SHORTEST_MS);
  return MIDDLE_MS * (LONGEST_MS / MIDDLE_MS) ** ((v - 0.5) / 0.5);
}

export function formatLength(v: number): string {
  const t = lengthMs(v);
  if (!Number.isFinite(t)) return 'Infinite';
  if (t < 1000) return `${Math.round(t)} ms`;
  return `${(t / 1000).toFixed(2)} s`;
}

/** The position for a typed time, or null when the text is not understood. */
export function parseLength(text: string): number | null {
  let rest = text.trim().toLowerCase();
  if (rest === 'inf' || rest === 'infinite') return 1;
  let scale = 1;
  if (rest.endsWith('ms')) {
    rest = rest.slice(0, -2);
  } else if (rest.endsWith('s')) {
    rest = rest.slice(0, -1);
    scale = 1000;
  }
  rest = rest.trim();
  if (!/^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(rest)) return null;
  const t = Number(rest) * scale;
  if (!Number.isFinite(t) || t >= LONGEST_MS) return 1;
  if (t <= SHORTEST_MS) return 0;
  if (t <= MIDDLE_MS) return ((t - SHORTEST_MS) / (MIDDLE_MS - SHORTEST_MS)) * 0.5;
  return 0.5 + (0.5 * Math.log(t / MIDDLE_MS)) / Math.log(LONGEST_MS / MIDDLE_MS);
}
