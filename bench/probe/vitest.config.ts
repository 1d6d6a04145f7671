import { defineConfig } from "vitest/config";
export default defineConfig({ test: { root: new URL("../..", import.meta.url).pathname, include: ["bench/probe/**/*.bench.test.ts"], environment: "node", testTimeout: 600_000, hookTimeout: 120_000 } });
