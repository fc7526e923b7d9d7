import { defineConfig } from 'vitest/config';

// Browser tests drive Debian's Chromium through playwright-core against the built document.
// One browser at a time: the machine is small and shared.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.test.ts'],
    fileParallelism: false,
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
