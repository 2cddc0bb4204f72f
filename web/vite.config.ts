import { defineConfig } from "vite";

export default defineConfig({
  base: "/",
  // Build-time settings handed in by CMake (KAVO_WEBSITE_URL).
  define: {
    __KAVO_WEBSITE_URL__: JSON.stringify(process.env.KAVO_WEBSITE_URL || "https://kavo.app"),
  },
  build: {
    assetsDir: "assets",
    // The page's policy allows no inline script.
    modulePreload: { polyfill: false },
    sourcemap: false,
  },
  server: { port: 1420, strictPort: true },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "bridge/**/*.test.ts"],
  },
} as never);
