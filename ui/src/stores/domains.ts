import { defineStore } from 'pinia';
import { onScopeDispose, reactive } from 'vue';
import { isRecord, onPluginEvent } from '../lib/bridge';

// State domains: each event detail is merged member by member, so the plug-in may send
// only what changed.

function mergeKnown<T extends object>(target: T, detail: unknown): void {
  if (!isRecord(detail)) return;
  for (const key of Object.keys(target) as (keyof T & string)[]) {
    if (key in detail) (target as Record<string, unknown>)[key] = detail[key];
  }
}

export interface PresetMetaState {
  pathInPresetDir: string | null;
  displayName: string;
  dirty: boolean;
}

export const usePresetMeta = defineStore('PresetMeta', () => {
  const state = reactive<PresetMetaState>({ pathInPresetDir: null, displayName: 'Init Preset', dirty: false });
  const receive = (detail: unknown) => mergeKnown(state, detail);
  onScopeDispose(onPluginEvent('StateDomain_PresetMeta', receive));
  return { state, receive };
});

export interface UndoState {
  canUndo: boolean;
  canRedo: boolean;
}

export const useUndo = defineStore('Undo', () => {
  const state = reactive<UndoState>({ canUndo: false, canRedo: false });
  const receive = (detail: unknown) => mergeKnown(state, detail);
  onScopeDispose(onPluginEvent('StateDomain_Undo', receive));
  return { state, receive };
});
