// Injected by the plug-in before the editor document runs: the document's only way to talk
// to the plug-in. Top-level function declarations, so each is a global the document calls.
function __send(type, payload = {}) {
  window.ipc.postMessage(JSON.stringify({ type, ...payload }));
}

// Raises the events captured when the web view was built, once, synchronously.
function VeskPlugin__replayInitialState() {
  const entries = window.VeskPlugin__InitialState;
  if (entries === undefined) return;
  window.VeskPlugin__InitialState = undefined;
  for (const entry of entries) {
    const event = Object.prototype.hasOwnProperty.call(entry, 'detail')
      ? new CustomEvent(entry.name, { detail: entry.detail })
      : new CustomEvent(entry.name);
    window.dispatchEvent(event);
  }
}

function VeskPlugin__requestState() {
  VeskPlugin__replayInitialState();
  __send('RequestState');
}

function VeskPlugin__setDisplayScale(value) { __send('SetDisplayScale', { value }); }
function VeskPlugin__setCursorLock(locked, hide = false) { __send('SetCursorLock', { locked, hide }); }
function VeskPlugin__setKeyboardCapture(active) { __send('SetKeyboardCapture', { active }); }
function VeskPlugin__forwardKeyPress(down, virtualKey, code, location, repeat, altKey) {
  __send('ForwardKeyPress', { down, virtual_key: virtualKey, code, location, repeat, alt_key: altKey });
}
function VeskPlugin__errorAcknowledged(id) { __send('ErrorAcknowledged', { id }); }

function VeskPlugin__beginParameterGesture(id) { __send('BeginParameterGesture', { id }); }
function VeskPlugin__endParameterGesture(id) { __send('EndParameterGesture', { id }); }
function VeskPlugin__setParameterValue(id, base) { __send('SetParameterValue', { id, base }); }
function VeskPlugin__beginPropertyGesture(id) { __send('BeginPropertyGesture', { id }); }
function VeskPlugin__endPropertyGesture(id) { __send('EndPropertyGesture', { id }); }
function VeskPlugin__setPropertyValue(id, value) { __send('SetPropertyValue', { id, value }); }

function VeskPlugin__undo() { __send('Undo'); }
function VeskPlugin__redo() { __send('Redo'); }

function VeskPlugin__Preset__loadNextPreset(forward) { __send('LoadNextPreset', { forward }); }
function VeskPlugin__Preset__openPresetFolder() { __send('OpenPresetFolder'); }
function VeskPlugin__Preset__openPresetSelection(x, y) { __send('OpenPresetSelection', { x, y }); }
function VeskPlugin__Preset__savePreset() { __send('SavePreset'); }
