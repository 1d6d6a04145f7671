import { defineConfig } from "vitest/config";

// Desktop tests: the real executable (automation build) under Xvfb, driven by WebKitWebDriver.
export default defineConfig({
  test: {
    include: ["tests/desktop/**/*.test.ts"],
    environment: "node",
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
