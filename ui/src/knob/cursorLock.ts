import { onPluginEvent, send } from '../lib/bridge';

// While a control is dragged the plug-in pins and (optionally) hides the mouse cursor and
// reports raw movement, so a drag never runs into the edge of the screen.

export interface CursorLockMove {
  movementX: number;
  movementY: number;
  shiftKey: boolean;
  altKey: boolean;
}

export interface CursorLockEnd {
  shiftKey: boolean;
  altKey: boolean;
}

export interface CursorLockSession {
  setCursor(cursor: string | null): void;
  end(): void;
}

export const CURSOR_LOCK_CLASS = 'vesk-plugin-cursor-lock';
export const CURSOR_LOCK_VARIABLE = '--vesk-plugin-cursor-lock-cursor';

let running: CursorLockSession | null = null;

export function beginCursorLock(
  cursor: string | null,
  onMove: (move: CursorLockMove) => void,
  onEnd: (end: CursorLockEnd) => void,
): CursorLockSession {
  running?.end();

  const root = document.documentElement;
  let hidden = cursor === null;
  let ended = false;
  root.classList.add(CURSOR_LOCK_CLASS);
  root.style.setProperty(CURSOR_LOCK_VARIABLE, cursor ?? 'none');

  const stopMove = onPluginEvent<CursorLockMove>('VeskPlugin__CursorLockMove', (detail) => onMove(detail));
  const stopEnd = onPluginEvent<CursorLockEnd>('VeskPlugin__CursorLockEnd', (detail) => {
    finish(false);
    onEnd(detail);
  });

  function finish(notify: boolean): void {
    if (ended) return;
    ended = true;
    stopMove();
    stopEnd();
    root.classList.remove(CURSOR_LOCK_CLASS);
    root.style.removeProperty(CURSOR_LOCK_VARIABLE);
    if (running === session) running = null;
    if (notify) send.setCursorLock(false, false);
  }

  const session: CursorLockSession = {
    setCursor(next) {
      if (ended) return;
      root.style.setProperty(CURSOR_LOCK_VARIABLE, next ?? 'none');
      const nextHidden = next === null;
      if (nextHidden !== hidden) {
        hidden = nextHidden;
        send.setCursorLock(true, hidden);
      }
    },
    end: () => finish(true),
  };
  running = session;
  send.setCursorLock(true, hidden);
  return session;
}
