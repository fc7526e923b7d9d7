import { send } from './bridge';

// While a text field has focus the editor keeps the keyboard (capture on); otherwise keys go
// on to the host, which would not see them through the web view.

const TEXT_INPUT_TYPES = new Set(['text', 'search', 'url', 'tel', 'email', 'password', 'number']);

export function isEditable(element: Element | null): boolean {
  if (!element) return false;
  if (element instanceof HTMLInputElement) return TEXT_INPUT_TYPES.has(element.type);
  if (element instanceof HTMLTextAreaElement || element instanceof HTMLSelectElement) return true;
  return element instanceof HTMLElement && element.isContentEditable;
}

export function installKeyboardHandling(forwardingEnabled: boolean): () => void {
  let lastCapture: boolean | null = null;

  function refresh(focused: Element | null = document.activeElement): boolean {
    const editable = isEditable(focused);
    if (editable !== lastCapture) {
      lastCapture = editable;
      send.setKeyboardCapture(editable);
    }
    return editable;
  }

  const onFocusIn = (e: FocusEvent) => refresh(e.target instanceof Element ? e.target : document.activeElement);
  // During focusout the new element is the related target (none: focus goes to the body).
  const onFocusOut = (e: FocusEvent) => refresh(e.relatedTarget instanceof Element ? e.relatedTarget : null);
  const onKey = (e: KeyboardEvent) => {
    if (refresh()) return;
    e.preventDefault();
    e.stopPropagation();
    send.forwardKeyPress(e.type === 'keydown', e.keyCode, e.code, e.location, e.repeat, e.altKey);
  };

  refresh();
  document.addEventListener('focusin', onFocusIn, true);
  document.addEventListener('focusout', onFocusOut, true);
  if (forwardingEnabled) {
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('keyup', onKey, true);
  }
  return () => {
    document.removeEventListener('focusin', onFocusIn, true);
    document.removeEventListener('focusout', onFocusOut, true);
    window.removeEventListener('keydown', onKey, true);
    window.removeEventListener('keyup', onKey, true);
  };
}
