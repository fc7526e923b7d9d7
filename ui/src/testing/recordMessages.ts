import sendScript from '../../send_script.js?raw';

// Loads the real send script with a recording window.ipc, as the plug-in's web view would.

export interface Recorder {
  texts: string[];
  messages(): Record<string, unknown>[];
  types(): string[];
  clear(): void;
}

export function recordMessages(): Recorder {
  const texts: string[] = [];
  const ipc = { postMessage: (text: string) => texts.push(text) };
  (globalThis as Record<string, unknown>).ipc = ipc;
  (window as unknown as Record<string, unknown>).ipc = ipc;
  (0, eval)(sendScript);
  return {
    texts,
    messages: () => texts.map((t) => JSON.parse(t)),
    types: () => texts.map((t) => JSON.parse(t).type),
    clear: () => void texts.splice(0),
  };
}

export function raise(name: string, detail?: unknown): void {
  window.dispatchEvent(detail === undefined ? new CustomEvent(name) : new CustomEvent(name, { detail }));
}
