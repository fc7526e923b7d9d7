import { defineStore } from 'pinia';
import { onScopeDispose, ref } from 'vue';
import { isRecord, onPluginEvent, send } from '../lib/bridge';

export interface PluginError {
  id: number;
  message: string;
}

export const useErrors = defineStore('errors', () => {
  const pendingErrors = ref<PluginError[]>([]);
  /** The error on screen, taken off the pending list. */
  const shown = ref<PluginError | null>(null);

  function showNext(): void {
    if (shown.value === null) shown.value = pendingErrors.value.shift() ?? null;
  }

  function receive(detail: unknown): void {
    if (!isRecord(detail) || typeof detail.id !== 'number') return;
    const id = detail.id;
    // A pending error comes twice at start-up: in the injected state and in the full push.
    if (shown.value?.id === id || pendingErrors.value.some((e) => e.id === id)) {
      console.warn(`Error with id ${id} received multiple times - discarding`);
      return;
    }
    pendingErrors.value.push({ id, message: typeof detail.message === 'string' ? detail.message : String(detail.message) });
    showNext();
  }

  /** The user pressed "Ok" on the error on screen. */
  function acknowledge(): void {
    const error = shown.value;
    if (!error) return;
    shown.value = null;
    send.errorAcknowledged(error.id);
    showNext();
  }

  onScopeDispose(onPluginEvent('VeskPlugin__Error', receive));
  return { pendingErrors, shown, receive, acknowledge };
});
