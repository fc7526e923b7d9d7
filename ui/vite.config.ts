import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';
import tailwindcss from '@tailwindcss/vite';
import { viteSingleFile } from 'vite-plugin-singlefile';

// One self-contained HTML file: scripts, styles and fonts are all inlined, so the
// plug-in can load the document from memory and the page never touches the network.
export default defineConfig({
  base: './',
  plugins: [vue(), tailwindcss(), viteSingleFile({ removeViteModuleLoader: true })],
  build: {
    outDir: process.env.NIVORA_UI_OUT_DIR ?? 'dist',
    emptyOutDir: true,
    target: 'es2020',
    reportCompressedSize: false,
    modulePreload: false,
  },
});
