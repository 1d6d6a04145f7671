import vue from "@vitejs/plugin-vue";
import { defineConfig } from "vitest/config";

// Unit tests live next to the code they test (ui/**/x.test.ts).
export default defineConfig({
  plugins: [vue()],
  test: {
    include: ["ui/**/*.test.ts"],
    environment: "jsdom",
  },
});
