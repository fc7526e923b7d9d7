import { createPinia, setActivePinia, type Pinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { raise, recordMessages, type Recorder } from '../testing/recordMessages';
import { useAppReady } from './appReady';
import { useAudioState } from './audioState';
import { usePresetMeta, useUndo } from './domains';
import { useErrors } from './errors';
import { useNivoraParameters } from './nivoraParameters';
import { ParameterId } from './parameterTable';
import { useProperties } from './properties';
import { useTheme } from './theme';

let recorder: Recorder;
let pinia: Pinia;
beforeEach(() => {
  recorder = recordMessages();
  pinia = createPinia();
  setActivePinia(pinia);
});
afterEach(() => {
  // Stores listen on window: stop the ones of this test.
  for (const store of (pinia as unknown as { _s: Map<string, { $dispose(): void }> })._s.values()) store.$dispose();
});

describe('parameter values', () => {
  it('never echoes a received value, but sends a changed one once', () => {
    const params = useNivoraParameters();
    raise('VeskPlugin__ParameterValue', { id: ParameterId.Mix, base: 0.25, mod: 0 });
    const mix = params.get(ParameterId.Mix);
    expect(mix.base).toBe(0.25);
    mix.base = 0.25;
    expect(recorder.texts).toEqual([]);
    mix.base = 0.3;
    mix.base = 0.3;
    expect(recorder.texts).toEqual(['{"type":"SetParameterValue","id":0,"base":0.3}']);
  });

  it('clamps to the range and shows base + mod clamped', () => {
    const rate = useNivoraParameters().get(ParameterId.Rate);
    rate.base = 500;
    expect(rate.base).toBe(100);
    raise('VeskPlugin__ParameterValue', { id: ParameterId.Rate, base: 99, mod: 5 });
    expect(rate.summed).toBe(100);
    expect(rate.mod).toBe(5);
  });

  it('resetting Tone to its default sends nothing after the plug-in reported its 32-bit default', () => {
    const tone = useNivoraParameters().get(ParameterId.Tone);
    raise('VeskPlugin__ParameterValue', { id: ParameterId.Tone, base: Math.fround(0.8), mod: 0 });
    tone.base = tone.defaultValue;
    expect(recorder.texts).toEqual([]);
  });

  it('keeps unknown ids harmlessly', () => {
    useNivoraParameters();
    raise('VeskPlugin__ParameterValue', { id: 77, base: 3, mod: 0 });
    expect(useProperties().parameters.get(77)?.base).toBe(3);
  });

  it('sends a property only after the plug-in sent its value', () => {
    const props = useProperties();
    props.setPropertyValue(5, { a: 1 });
    expect(recorder.texts).toEqual([]);
    raise('VeskPlugin__PropertyValue', { id: 5, value: { a: 1 } });
    props.setPropertyValue(5, { a: 1 });
    props.setPropertyValue(5, { a: 2 });
    expect(recorder.messages()).toEqual([{ type: 'SetPropertyValue', id: 5, value: { a: 2 } }]);
  });
});

describe('start-up', () => {
  it('replays the injected state before asking for the state', () => {
    (window as unknown as Record<string, unknown>).VeskPlugin__InitialState = [
      { name: 'VeskPlugin__ParameterValue', detail: { id: 0, base: 0.75, mod: 0 } },
      { name: 'StateDomain_PresetMeta', detail: { displayName: 'Cathedral', dirty: true } },
      { name: 'VeskPlugin__StatePushed' },
    ];
    const ready = useAppReady();
    expect(ready.ready).toBe(true);
    expect(useNivoraParameters().get(0).base).toBe(0.75);
    expect(usePresetMeta().state).toEqual({ pathInPresetDir: null, displayName: 'Cathedral', dirty: true });
    expect(recorder.types()).toEqual(['RequestState']);
  });
});

describe('display scale', () => {
  it.each([
    [11, 12, 12, true],
    [14, 15, 14, false],
    [8, 7, 8, false],
    [11, 100, 14, true],
  ])('from %d, asking for %d gives %d (sent: %s)', (from, asked, result, sent) => {
    const theme = useTheme();
    raise('VeskPlugin__DisplayScale', { value: from });
    expect(recorder.texts).toEqual([]);
    theme.setDisplayScale(asked);
    expect(theme.displayScale).toBe(result);
    expect(recorder.messages()).toEqual(sent ? [{ type: 'SetDisplayScale', value: result }] : []);
  });
});

describe('errors', () => {
  it('shows errors one at a time, acknowledging each with its id, and drops duplicates', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const errors = useErrors();
    raise('VeskPlugin__Error', { id: 1, message: 'one' });
    raise('VeskPlugin__Error', { id: 2, message: 'two' });
    raise('VeskPlugin__Error', { id: 1, message: 'one' }); // while on screen
    raise('VeskPlugin__Error', { id: 2, message: 'two' }); // while pending
    expect(warn.mock.calls.map((c) => c[0])).toEqual([
      'Error with id 1 received multiple times - discarding',
      'Error with id 2 received multiple times - discarding',
    ]);
    expect(errors.shown?.id).toBe(1);
    errors.acknowledge();
    expect(errors.shown?.message).toBe('two');
    errors.acknowledge();
    expect(errors.shown).toBeNull();
    expect(recorder.messages()).toEqual([
      { type: 'ErrorAcknowledged', id: 1 },
      { type: 'ErrorAcknowledged', id: 2 },
    ]);
    warn.mockRestore();
  });
});

describe('state domains and audio state', () => {
  it('merges domain details member by member', () => {
    const undo = useUndo();
    raise('StateDomain_Undo', { canUndo: true });
    raise('StateDomain_Undo', { canRedo: true });
    expect(undo.state).toEqual({ canUndo: true, canRedo: true });
  });

  it('clears the sample rate when the plug-in is deactivated', () => {
    const audio = useAudioState();
    raise('VeskPlugin__AudioState', { activated: true, sampleRate: 44100 });
    expect([audio.activated, audio.sampleRate]).toEqual([true, 44100]);
    raise('VeskPlugin__AudioState', { activated: false });
    expect([audio.activated, audio.sampleRate]).toEqual([false, null]);
  });
});
