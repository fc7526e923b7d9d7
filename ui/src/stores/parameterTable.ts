// The editor's copy of the plug-in's parameter table; the two must agree, down to the
// 32-bit defaults the plug-in reports back (see Tone).

export interface ParameterDefinition {
  id: number;
  name: string;
  integer: boolean;
  defaultValue: number;
  min: number;
  max: number;
  precision: number;
  unit: string;
}

export const ParameterId = {
  Mix: 0,
  WetGain: 13294,
  Width: 7,
  LowCut: 8,
  HighCut: 9,
  Length: 1,
  Tone: 2,
  Rate: 3,
  Decay: 4,
  Density: 6,
  Shimmer: 5,
} as const;

function definition(id: number, name: string, defaultValue: number, min: number, max: number, unit: string): ParameterDefinition {
  return { id, name, integer: false, defaultValue, min, max, precision: 2, unit };
}

/** In the plug-in's table order. */
export const PARAMETER_TABLE: readonly ParameterDefinition[] = [
  definition(ParameterId.Mix, 'Mix', 0.5, 0, 1, '%'),
  definition(ParameterId.WetGain, 'Wet Gain', 0, -24, 24, 'dB'),
  definition(ParameterId.Width, 'Width', 1, 0, 1, '%'),
  definition(ParameterId.LowCut, 'Low Cut', 0, 0, 1, 'Hz'),
  definition(ParameterId.HighCut, 'High Cut', 1, 0, 1, 'Hz'),
  definition(ParameterId.Length, 'Length', 0.5, 0, 1, ''),
  // The plug-in keeps its values as 32-bit floats and reports 0.8 as fround(0.8); a plain 0.8
  // here would make a double-click reset send a change, dirtying a clean preset.
  definition(ParameterId.Tone, 'Tone', Math.fround(0.8), 0, 1, '%'),
  definition(ParameterId.Rate, 'Rate', 5, 0.1, 100, 'Hz'),
  definition(ParameterId.Decay, 'Decay', 0, -1, 1, '%'),
  definition(ParameterId.Density, 'Density', 1, 0, 1, '%'),
  definition(ParameterId.Shimmer, 'Shimmer', 0, 0, 1, '%'),
];

/** Clamps to the range and rounds integer parameters. */
export function constrainValue(def: ParameterDefinition, value: number): number {
  const clamped = Math.min(def.max, Math.max(def.min, value));
  return def.integer ? Math.round(clamped) : clamped;
}
