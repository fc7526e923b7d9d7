import { defineStore } from 'pinia';
import { constrainValue, PARAMETER_TABLE, type ParameterDefinition } from './parameterTable';
import { useProperties } from './properties';

export interface ParameterRecord extends ParameterDefinition {
  /** Settable: clamps to the range (and rounds integer parameters) before it is stored. */
  base: number;
  readonly mod: number;
  /** base + mod, constrained: what the plug-in plays while nobody touches the control. */
  readonly summed: number;
}

export const useNivoraParameters = defineStore('NivoraParameters', () => {
  const props = useProperties();

  function record(def: ParameterDefinition): ParameterRecord {
    props.ensureParameter(def.id, def.defaultValue);
    const entry = () => props.parameters.get(def.id)!;
    return Object.defineProperties({ ...def } as ParameterRecord, {
      base: {
        get: () => entry().base,
        set: (value: number) => props.setParameterBase(def.id, constrainValue(def, value)),
        enumerable: true,
      },
      mod: { get: () => entry().mod, enumerable: true },
      summed: { get: () => constrainValue(def, entry().base + entry().mod), enumerable: true },
    });
  }

  const byId = new Map<number, ParameterRecord>(PARAMETER_TABLE.map((def) => [def.id, record(def)]));

  function get(id: number): ParameterRecord {
    const found = byId.get(id);
    if (!found) throw new Error(`Invalid parameter id: ${id}`);
    return found;
  }

  return { get, all: () => [...byId.values()] };
});
