// A plausible spectrum frame: log-spaced bands, a falling target, sparkles above it in places.

export function mockFrame(bands = 240): Record<string, number[]> {
  const hz: number[] = [];
  const targetDb: number[] = [];
  const sparkleLeftDb: number[] = [];
  const sparkleRightDb: number[] = [];
  const sparkleShimmerDb: number[] = [];
  for (let i = 0; i < bands; i++) {
    const u = i / (bands - 1);
    hz.push(20 * 1000 ** u);
    const target = -18 - 30 * u + 6 * Math.sin(9 * u);
    targetDb.push(target);
    sparkleLeftDb.push(target + 8 * Math.max(0, Math.sin(23 * u)) - 2);
    sparkleRightDb.push(target + 8 * Math.max(0, Math.sin(17 * u + 1)) - 3);
    sparkleShimmerDb.push(target - 10 + 12 * Math.max(0, Math.sin(11 * u + 2)));
  }
  return { hz, targetDb, sparkleLeftDb, sparkleRightDb, sparkleShimmerDb };
}
