import { defineStore } from 'pinia';
import { onScopeDispose, ref } from 'vue';
import { onPluginEvent, send } from '../lib/bridge';
import { useAudioState } from './audioState';
import { useTransport } from './transport';
import { usePresetMeta, useUndo } from './domains';
import { useErrors } from './errors';
import { useNivoraParameters } from './nivoraParameters';
import { useTheme } from './theme';
import { useVisibility } from './visibility';

export const useAppReady = defineStore('AppReady', () => {
  const ready = ref(false);
  onScopeDispose(onPluginEvent('VeskPlugin__StatePushed', () => (ready.value = true)));

  // The replay inside requestState raises events synchronously: every store must listen first.
  useTheme();
  useNivoraParameters();
  usePresetMeta();
  useUndo();
  useAudioState();
  useTransport();
  useErrors();
  useVisibility();
  send.requestState();

  return { ready };
});
