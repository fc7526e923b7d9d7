import { defineStore } from 'pinia';
import { onScopeDispose, ref } from 'vue';
import { isRecord, onPluginEvent } from '../lib/bridge';

// Whether the host shows the editor. Hidden, the document draws nothing and asks for nothing.
export const useVisibility = defineStore('visibility', () => {
  const visible = ref(true);

  function receive(detail: unknown): void {
    if (isRecord(detail) && typeof detail.visible === 'boolean') visible.value = detail.visible;
  }

  onScopeDispose(onPluginEvent('VeskPlugin__Visibility', receive));
  return { visible, receive };
});
