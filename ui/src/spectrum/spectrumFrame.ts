// One reply of the "spectrum" protocol: per-band levels of the engine, or "null".

export interface SpectrumFrame {
  hz: number[];
  targetDb: number[];
  sparkleLeftDb: number[];
  sparkleRightDb: number[];
  sparkleShimmerDb: number[];
}

const KEYS = ['hz', 'targetDb', 'sparkleLeftDb', 'sparkleRightDb', 'sparkleShimmerDb'] as const;

/** The frame in a parsed reply, or null when the reply is not a complete frame. */
export function acceptFrame(reply: unknown): SpectrumFrame | null {
  if (typeof reply !== 'object' || reply === null) return null;
  const record = reply as Record<string, unknown>;
  const arrays = KEYS.map((key) => record[key]);
  if (!arrays.every(Array.isArray)) return null;
  const length = (arrays[0] as unknown[]).length;
  if (length < 2 || !arrays.every((a) => (a as unknown[]).length === length)) return null;
  return Object.fromEntries(KEYS.map((key, i) => [key, (arrays[i] as unknown[]).map(Number)])) as unknown as SpectrumFrame;
}
