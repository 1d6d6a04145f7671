import { defineConfig } from "vitest/config";

// The history's write-latency measurement: the real program (automation build) under Xvfb.
export default defineConfig({
  test: {
    include: ["bench/history/**/*.measure.ts"],
    environment: "node",
    testTimeout: 900_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
