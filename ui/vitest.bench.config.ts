import { defineConfig } from 'vitest/config';

// Speed measurements of the editor document in Debian's Chromium; run on demand, never by the
// test command.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['bench/**/*.bench.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
