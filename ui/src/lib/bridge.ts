// The document's side of the message protocol: send functions by name, and plug-in events.

type SendFunction = (...args: unknown[]) => void;

function call(name: string, ...args: unknown[]): void {
  const fn = (globalThis as Record<string, unknown>)[name];
  if (typeof fn === 'function') (fn as SendFunction)(...args);
  else console.log(name, args);
}

export const send = {
  requestState: () => call('VeskPlugin__requestState'),
  setDisplayScale: (value: number) => call('VeskPlugin__setDisplayScale', value),
  setCursorLock: (locked: boolean, hide: boolean) => call('VeskPlugin__setCursorLock', locked, hide),
  setKeyboardCapture: (active: boolean) => call('VeskPlugin__setKeyboardCapture', active),
  forwardKeyPress: (down: boolean, virtualKey: number, code: string, location: number, repeat: boolean, altKey: boolean) =>
    call('VeskPlugin__forwardKeyPress', down, virtualKey, code, location, repeat, altKey),
  errorAcknowledged: (id: number) => call('VeskPlugin__errorAcknowledged', id),
  beginParameterGesture: (id: number) => call('VeskPlugin__beginParameterGesture', id),
  endParameterGesture: (id: number) => call('VeskPlugin__endParameterGesture', id),
  setParameterValue: (id: number, base: number) => call('VeskPlugin__setParameterValue', id, base),
  beginPropertyGesture: (id: number) => call('VeskPlugin__beginPropertyGesture', id),
  endPropertyGesture: (id: number) => call('VeskPlugin__endPropertyGesture', id),
  setPropertyValue: (id: number, value: unknown) => call('VeskPlugin__setPropertyValue', id, value),
  undo: () => call('VeskPlugin__undo'),
  redo: () => call('VeskPlugin__redo'),
  loadNextPreset: (forward: boolean) => call('VeskPlugin__Preset__loadNextPreset', forward),
  openPresetFolder: () => call('VeskPlugin__Preset__openPresetFolder'),
  openPresetSelection: (x: number, y: number) => call('VeskPlugin__Preset__openPresetSelection', x, y),
  savePreset: () => call('VeskPlugin__Preset__savePreset'),
};

/** Listens to a plug-in event on window; returns the function that stops listening. */
export function onPluginEvent<T>(name: string, handler: (detail: T) => void): () => void {
  const listener = (event: Event) => handler((event as CustomEvent<T>).detail);
  window.addEventListener(name, listener);
  return () => window.removeEventListener(name, listener);
}

/** True for a plain object, the only shape a plug-in event detail may have. */
export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
