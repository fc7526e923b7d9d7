import { defineStore } from 'pinia';
import { onScopeDispose, ref } from 'vue';
import { isRecord, onPluginEvent, send } from '../lib/bridge';

export const MIN_DISPLAY_SCALE = 8;
export const MAX_DISPLAY_SCALE = 14;
export const DEFAULT_DISPLAY_SCALE = 11;

export const useTheme = defineStore('theme', () => {
  const darkMode = ref(true);
  /** CSS pixels per rem; every size in the document is in rem. */
  const displayScale = ref(DEFAULT_DISPLAY_SCALE);

  /** From the zoom buttons: clamped, and sent only when it changes. */
  function setDisplayScale(value: number): void {
    if (!Number.isFinite(value)) return;
    const clamped = Math.min(MAX_DISPLAY_SCALE, Math.max(MIN_DISPLAY_SCALE, value));
    if (clamped === displayScale.value) return;
    displayScale.value = clamped;
    send.setDisplayScale(clamped);
  }

  /** From the plug-in: followed without sending anything back. */
  function receive(detail: unknown): void {
    if (isRecord(detail) && typeof detail.value === 'number' && Number.isFinite(detail.value) && detail.value > 0) {
      displayScale.value = detail.value;
    }
  }

  onScopeDispose(onPluginEvent('VeskPlugin__DisplayScale', receive));
  return { darkMode, displayScale, setDisplayScale, receive };
});
