import { mount } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { beforeEach, describe, expect, it } from 'vitest';
import { helpDirective } from '../lib/helpDirective';
import { formatLength, parseLength } from '../knob/lengthText';
import { raise, recordMessages, type Recorder } from '../testing/recordMessages';
import { ParameterId } from '../stores/parameterTable';
import ParameterKnob from './ParameterKnob.vue';

let recorder: Recorder;
beforeEach(() => {
  recorder = recordMessages();
  setActivePinia(createPinia());
});

function mountKnob(parameterId: number, extra: Record<string, unknown> = {}) {
  return mount(ParameterKnob, {
    props: { parameterId, hoverColour: '#A44FFF', activeColour: '#B570FF', help: 'help', ...extra },
    global: { directives: { help: helpDirective } },
  });
}

describe('knob value text', () => {
  it.each([
    [ParameterId.Mix, {}, '50.00 %'],
    [ParameterId.Rate, { centre: 10 }, '5.00 Hz'],
    [ParameterId.Length, { formatter: formatLength, parser: parseLength }, '1.00 s'],
  ])('parameter %d shows its default', (id, extra, text) => {
    const knob = mountKnob(id, extra);
    expect(knob.get('[data-testid="value-text"]').text()).toBe(text);
    knob.unmount();
  });

  it('shows base + mod while idle and the base while hovered', async () => {
    const knob = mountKnob(ParameterId.Mix);
    raise('VeskPlugin__ParameterValue', { id: ParameterId.Mix, base: 0.5, mod: 0.7 });
    await knob.vm.$nextTick();
    expect(knob.get('[data-testid="value-text"]').text()).toBe('100.00 %');
    await knob.trigger('mouseenter');
    expect(knob.get('[data-testid="value-text"]').text()).toBe('50.00 %');
    expect(recorder.texts).toEqual([]);
    knob.unmount();
  });

  it('double-click resets to the default without gestures', async () => {
    const knob = mountKnob(ParameterId.Decay);
    raise('VeskPlugin__ParameterValue', { id: ParameterId.Decay, base: 0.3, mod: 0 });
    await knob.trigger('dblclick', { ctrlKey: true });
    await knob.trigger('dblclick', { metaKey: true });
    expect(recorder.texts).toEqual([]);
    await knob.trigger('dblclick');
    expect(recorder.messages()).toEqual([{ type: 'SetParameterValue', id: ParameterId.Decay, base: 0 }]);
    knob.unmount();
  });
});
