import type { CursorLockEnd, CursorLockMove, CursorLockSession } from './cursorLock';

// The gestures of one knob (drag and wheel) on its position p, apart from the DOM so the
// arithmetic can be tested on its own.

export const DRAG_LENGTH = 200;
export const FINE_DRAG_LENGTH = 2000;
export const WHEEL_MOVEMENT_PER_STEP = 10;
export const WHEEL_BURST_END_MS = 500;

export interface KnobTarget {
  position(): number;
  setPosition(p: number): void;
  beginGesture(): void;
  endGesture(): void;
  beginCursorLock(onMove: (move: CursorLockMove) => void, onEnd: (end: CursorLockEnd) => void): CursorLockSession;
  /** Called whenever dragging or wheeling starts or stops. */
  activityChanged?(): void;
}

export interface Timers {
  set(callback: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const browserTimers: Timers = {
  set: (callback, ms) => setTimeout(callback, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

interface DragSession {
  startY: number;
  startP: number;
  shift: boolean;
  lockMovement: number;
  /** Raw movement arrived: from now on pointer positions (of a pinned pointer) mean nothing. */
  lockDelivering: boolean;
  lock: CursorLockSession;
  onEnd: () => void;
}

interface WheelState {
  startP: number;
  movement: number;
  shift: boolean;
}

const clamp01 = (p: number) => Math.min(1, Math.max(0, p));
const lengthFor = (shift: boolean) => (shift ? FINE_DRAG_LENGTH : DRAG_LENGTH);

export class KnobController {
  private drag: DragSession | null = null;
  private wheelState: WheelState | null = null;
  private burst = false;
  private wheelTimer: unknown = null;

  constructor(
    private readonly target: KnobTarget,
    private readonly timers: Timers = browserTimers,
  ) {}

  get dragging(): boolean {
    return this.drag !== null;
  }

  get wheeling(): boolean {
    return this.burst;
  }

  /** `onEnd` runs when the session ends, however it ends (release the pointer capture there). */
  startDrag(clientY: number, shift: boolean, onEnd: () => void = () => {}): void {
    this.endWheel();
    if (this.drag) this.endDrag();
    this.target.beginGesture();
    const session: DragSession = {
      startY: clientY,
      startP: this.target.position(),
      shift,
      lockMovement: 0,
      lockDelivering: false,
      lock: undefined as unknown as CursorLockSession,
      onEnd,
    };
    this.drag = session;
    session.lock = this.target.beginCursorLock(
      (move) => this.lockMove(move.movementY, move.shiftKey),
      () => this.endDrag(),
    );
    this.target.activityChanged?.();
  }

  pointerMove(clientY: number, shift: boolean): void {
    const drag = this.drag;
    if (!drag || drag.lockDelivering) return;
    if (shift !== drag.shift) {
      drag.shift = shift;
      drag.startY = clientY;
      drag.startP = this.target.position();
      drag.lockMovement = 0;
    }
    this.target.setPosition(clamp01(drag.startP - (clientY - drag.startY) / lengthFor(shift)));
  }

  lockMove(movementY: number, shift: boolean): void {
    const drag = this.drag;
    if (!drag) return;
    if (!drag.lockDelivering) {
      // Pointer moves may have moved the knob before raw movement began: continue from there.
      drag.lockDelivering = true;
      drag.startP = this.target.position();
      drag.lockMovement = 0;
    }
    drag.lockMovement += movementY;
    if (shift !== drag.shift) {
      drag.shift = shift;
      drag.lockMovement = 0;
      drag.startP = this.target.position();
      return;
    }
    this.target.setPosition(clamp01(drag.startP - drag.lockMovement / lengthFor(shift)));
  }

  endDrag(): void {
    const drag = this.drag;
    if (!drag) return;
    this.drag = null;
    drag.onEnd();
    drag.lock.end();
    this.target.endGesture();
    this.target.activityChanged?.();
  }

  /** One wheel event's steps (see wheelSteps); ignored during a drag. */
  wheel(steps: number, shift: boolean): void {
    if (this.drag || steps === 0) return;
    if (!this.wheelState || this.wheelState.shift !== shift) {
      this.wheelState = { startP: this.target.position(), movement: 0, shift };
    }
    const state = this.wheelState;
    state.movement += steps * WHEEL_MOVEMENT_PER_STEP;
    const candidate = state.startP - state.movement / lengthFor(shift);
    const next = clamp01(candidate);
    if (next !== this.target.position()) {
      if (!this.burst) {
        this.burst = true;
        this.target.beginGesture();
        this.target.activityChanged?.();
      }
      this.target.setPosition(next);
    }
    if (candidate !== next) {
      state.startP = next;
      state.movement = 0;
    }
    if (this.wheelTimer !== null) this.timers.clear(this.wheelTimer);
    this.wheelTimer = this.timers.set(() => this.endWheel(), WHEEL_BURST_END_MS);
  }

  endWheel(): void {
    if (this.wheelTimer !== null) this.timers.clear(this.wheelTimer);
    this.wheelTimer = null;
    this.wheelState = null;
    if (this.burst) {
      this.burst = false;
      this.target.endGesture();
      this.target.activityChanged?.();
    }
  }

  /** The knob goes away: pending gestures are ended. */
  dispose(): void {
    this.endWheel();
    this.endDrag();
  }
}
