import { defineStore } from 'pinia';
import { onScopeDispose, ref } from 'vue';
import { isRecord, onPluginEvent } from '../lib/bridge';

export const useAudioState = defineStore('audio_state', () => {
  const activated = ref(false);
  const sampleRate = ref<number | null>(null);

  function receive(detail: unknown): void {
    if (!isRecord(detail)) return;
    activated.value = detail.activated === true;
    sampleRate.value = activated.value && typeof detail.sampleRate === 'number' ? detail.sampleRate : null;
  }

  onScopeDispose(onPluginEvent('VeskPlugin__AudioState', receive));
  return { activated, sampleRate, receive };
});
