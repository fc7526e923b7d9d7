import { defineStore } from 'pinia';
import { onScopeDispose, reactive } from 'vue';
import { isRecord, onPluginEvent, send } from '../lib/bridge';

// Value bookkeeping shared by every control: the editor remembers the JSON text of the last
// value it received and never sends that text back, so echoes from the plug-in stop here.

export interface ParameterEntry {
  base: number;
  mod: number;
  /** JSON text of the last base received or sent; null before either happened. */
  lastText: string | null;
}

export interface PropertyEntry {
  value: unknown;
  /** JSON text of the last value received or sent; null until the plug-in sent one. */
  lastText: string | null;
}

export const useProperties = defineStore('properties', () => {
  const parameters = reactive(new Map<number, ParameterEntry>());
  const properties = reactive(new Map<number, PropertyEntry>());

  function ensureParameter(id: number, base: number): ParameterEntry {
    let entry = parameters.get(id);
    if (!entry) {
      parameters.set(id, { base, mod: 0, lastText: null });
      entry = parameters.get(id)!;
    }
    return entry;
  }

  function receiveParameter(detail: unknown): void {
    if (!isRecord(detail) || typeof detail.id !== 'number' || typeof detail.base !== 'number') return;
    const mod = typeof detail.mod === 'number' ? detail.mod : 0;
    const entry = ensureParameter(detail.id, detail.base);
    entry.lastText = JSON.stringify(detail.base);
    entry.base = detail.base;
    entry.mod = mod;
  }

  /** Stores a base changed in the editor (already constrained) and sends it unless it is an echo. */
  function setParameterBase(id: number, base: number): void {
    if (!Number.isFinite(base)) return; // would go out as null, which the plug-in drops anyway
    const entry = ensureParameter(id, base);
    entry.base = base;
    const text = JSON.stringify(base);
    if (text !== entry.lastText) {
      entry.lastText = text;
      send.setParameterValue(id, base);
    }
  }

  function receiveProperty(detail: unknown): void {
    if (!isRecord(detail) || typeof detail.id !== 'number' || !('value' in detail)) return;
    const text = JSON.stringify(detail.value) ?? null;
    const entry = properties.get(detail.id);
    if (entry) {
      entry.value = detail.value;
      entry.lastText = text;
    } else {
      properties.set(detail.id, { value: detail.value, lastText: text });
    }
  }

  /** Stores a property value changed in the editor; sends nothing before the plug-in sent one. */
  function setPropertyValue(id: number, value: unknown): void {
    const entry = properties.get(id);
    if (!entry) {
      properties.set(id, { value, lastText: null });
      return;
    }
    entry.value = value;
    if (entry.lastText === null) return;
    const text = JSON.stringify(value) ?? null;
    if (text !== entry.lastText) {
      entry.lastText = text;
      send.setPropertyValue(id, value);
    }
  }

  onScopeDispose(onPluginEvent('VeskPlugin__ParameterValue', receiveParameter));
  onScopeDispose(onPluginEvent('VeskPlugin__PropertyValue', receiveProperty));

  return { parameters, properties, ensureParameter, receiveParameter, setParameterBase, receiveProperty, setPropertyValue };
});
