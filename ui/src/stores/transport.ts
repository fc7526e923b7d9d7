import { defineStore } from 'pinia';
import { onScopeDispose, ref } from 'vue';
import { isRecord, onPluginEvent } from '../lib/bridge';

export const useTransport = defineStore('transport', () => {
  const tempo = ref(120);

  function receive(detail: unknown): void {
    if (isRecord(detail) && typeof detail.tempo === 'number') tempo.value = detail.tempo;
  }

  onScopeDispose(onPluginEvent('VeskPlugin__Transport', receive));
  return { tempo, receive };
});
