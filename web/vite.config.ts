import tailwindcss from "@tailwindcss/vite";
import { defineConfig } from "vite";

export default defineConfig({
  base: "/",
  plugins: [tailwindcss()],
  build: {
    assetsDir: "assets",
    // The page's policy allows no inline script.
    modulePreload: { polyfill: false },
    sourcemap: false,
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
  },
} as never);
