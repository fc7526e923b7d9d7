// The globals the plug-in injects (or the head script's fallbacks), read by bare name:
// some are top-level const bindings, which are not properties of window.
declare const VeskPlugin__Info__Name: string;
declare const VeskPlugin__Info__Version: string;
declare const VeskPlugin__Info__BuildDate: string;
declare const VeskPlugin__Info__BuildProfile: string;
declare const VeskPlugin__Info__BuildTarget: string;
declare const VeskPlugin__Info__PluginFormat: string;
declare const VeskPlugin__HasHostUndoExtension: boolean;
declare const VeskPlugin__HasInternalUndo: boolean;
declare const VeskPlugin__Preset__HasPresetModule: boolean;
declare const VeskPlugin__KeyPressForwardingEnabled: boolean;
declare const VeskPlugin__MinimalMode: boolean;
declare const VeskPlugin__customProtocolUrl: ((protocol: string) => string) | undefined;

export interface EditorGlobals {
  name: string;
  version: string;
  buildDate: string;
  buildProfile: string;
  buildTarget: string;
  pluginFormat: string;
  hasHostUndoExtension: boolean;
  hasInternalUndo: boolean;
  hasPresetModule: boolean;
  keyPressForwardingEnabled: boolean;
  minimalMode: boolean;
}

function read<T>(get: () => T, fallback: T): T {
  try {
    const value = get();
    return value === undefined ? fallback : value;
  } catch {
    return fallback; // ReferenceError: neither injected nor set by the head script
  }
}

export function readGlobals(): EditorGlobals {
  return {
    name: read(() => VeskPlugin__Info__Name, 'Nivora'),
    version: read(() => VeskPlugin__Info__Version, '0.0.0'),
    buildDate: read(() => VeskPlugin__Info__BuildDate, ''),
    buildProfile: read(() => VeskPlugin__Info__BuildProfile, 'debug'),
    buildTarget: read(() => VeskPlugin__Info__BuildTarget, 'browser'),
    pluginFormat: read(() => VeskPlugin__Info__PluginFormat, 'CLAP'),
    hasHostUndoExtension: read(() => VeskPlugin__HasHostUndoExtension, false),
    hasInternalUndo: read(() => VeskPlugin__HasInternalUndo, true),
    hasPresetModule: read(() => VeskPlugin__Preset__HasPresetModule, true),
    keyPressForwardingEnabled: read(() => VeskPlugin__KeyPressForwardingEnabled, false),
    minimalMode: read(() => VeskPlugin__MinimalMode, false),
  };
}

/** The address of a custom protocol, or null where the plug-in did not inject the builder. */
export function customProtocolUrl(protocol: string): string | null {
  const build = read(() => VeskPlugin__customProtocolUrl, undefined);
  return typeof build === 'function' ? build(protocol) : null;
}
