import { defineConfig } from "vitest/config";

// Browser tests: Node drives Debian's Chromium through playwright-core against pages served on loopback.
export default defineConfig({
  test: {
    include: ["tests/browser/**/*.test.ts"],
    environment: "node",
    testTimeout: 60_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    globalSetup: ["tests/browser/globalSetup.ts"],
  },
});
