import tailwindcss from "@tailwindcss/vite";
import { defineConfig } from "vite";

export default defineConfig({
  base: "/",
  plugins: [tailwindcss()],
  // Build-time settings handed in by CMake (KAVO_WEBSITE_URL).
  define: {
    __KAVO_WEBSITE_URL__: JSON.stringify(process.env.KAVO_WEBSITE_URL || "https://kavo.app"),
  },
  build: {
    assetsDir: "assets",
    // The page's policy allows no inline script.
    modulePreload: { polyfill: false },
    sourcemap: false,
    // The page is one module by design: it is embedded in the program and
    // served from memory, nothing is downloaded, and all of it but a few
    // dialogs is needed for the first paint. Vite's 500 kB warning is a
    // download budget; this limit still warns when the bundle grows well past
    // today's 0.8 MB.
    chunkSizeWarningLimit: 1024,
    rollupOptions: {
      // Radix marks its modules "use client", which means nothing in a page bundle.
      onwarn(warning: { code?: string }, warn: (w: unknown) => void) {
        if (warning.code !== "MODULE_LEVEL_DIRECTIVE") warn(warning);
      },
    },
  },
  server: { port: 1420, strictPort: true },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "bridge/**/*.test.ts"],
    setupFiles: ["src/test/setup.ts"],
    // CTest runs this beside the end-to-end tests; a loaded machine is slow, not wrong.
    testTimeout: 20_000,
  },
} as never);
