import { createApp, watchEffect } from 'vue';
import { createPinia } from 'pinia';
import App from './components/App.vue';
import { helpDirective } from './lib/helpDirective';
import { readGlobals } from './lib/globals';
import { installKeyboardHandling } from './lib/keyboard';
import { useAppReady } from './stores/appReady';
import { useTheme } from './stores/theme';
import { trackTooltips, useTooltip } from './stores/tooltip';
import './style.css';

const globals = readGlobals();
const pinia = createPinia();
const app = createApp(App);
app.use(pinia);

useAppReady(pinia); // asks for the state; the injected part arrives synchronously
app.directive('help', helpDirective);
app.mount('#app');

if (globals.buildProfile === 'release') {
  document.addEventListener('contextmenu', (e) => e.preventDefault());
}

const theme = useTheme(pinia);
watchEffect(() => {
  document.documentElement.style.fontSize = `${theme.displayScale}px`;
});
document.documentElement.style.colorScheme = 'dark';

trackTooltips(useTooltip(pinia));
installKeyboardHandling(globals.keyPressForwardingEnabled);
