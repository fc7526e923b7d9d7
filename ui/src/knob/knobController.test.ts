import { beforeEach, describe, expect, it, vi } from 'vitest';
import { raise, recordMessages, type Recorder } from '../testing/recordMessages';
import { beginCursorLock } from './cursorLock';
import { KnobController, type KnobTarget } from './knobController';
import { wheelSteps } from './wheelSteps';

function knobAt(start: number) {
  const events: string[] = [];
  const target: KnobTarget & { p: number } = {
    p: start,
    position: () => target.p,
    setPosition: (p) => {
      target.p = p;
      events.push(`p=${p.toFixed(4)}`);
    },
    beginGesture: () => events.push('begin'),
    endGesture: () => events.push('end'),
    beginCursorLock: (onMove, onEnd) => beginCursorLock(null, onMove, onEnd),
  };
  return { target, events, knob: new KnobController(target) };
}

let recorder: Recorder;
beforeEach(() => {
  recorder = recordMessages();
});

describe('drag', () => {
  it('moves from 0.5 to 1 over 100 px up, framed by a gesture and a hidden cursor lock', () => {
    const { target, events, knob } = knobAt(0.5);
    knob.startDrag(300, false);
    for (let y = 290; y >= 200; y -= 10) knob.pointerMove(y, false);
    knob.endDrag();
    expect(target.p).toBe(1);
    expect(events[0]).toBe('begin');
    expect(events.at(-1)).toBe('end');
    expect(recorder.messages()).toEqual([
      { type: 'SetCursorLock', locked: true, hide: true },
      { type: 'SetCursorLock', locked: false, hide: false },
    ]);
  });

  it('with Shift held the same move adds only 0.05', () => {
    const { target, knob } = knobAt(0.5);
    knob.startDrag(300, true);
    knob.pointerMove(200, true);
    expect(target.p).toBeCloseTo(0.55, 12);
    knob.dispose();
  });

  it('does not jump when Shift changes mid-drag', () => {
    const { target, knob } = knobAt(0.5);
    knob.startDrag(300, false);
    knob.pointerMove(280, false); // 0.6
    knob.pointerMove(280, true); // rebased here
    expect(target.p).toBeCloseTo(0.6, 12);
    knob.pointerMove(180, true);
    expect(target.p).toBeCloseTo(0.65, 12);
    knob.dispose();
  });

  it('follows raw movement while the cursor is locked, and ignores the pinned pointer', () => {
    const { target, knob } = knobAt(0.5);
    knob.startDrag(300, false);
    raise('VeskPlugin__CursorLockMove', { movementX: 0, movementY: -20, shiftKey: false, altKey: false });
    expect(target.p).toBeCloseTo(0.6, 12);
    knob.pointerMove(300, false); // the pinned pointer still reports the press position
    expect(target.p).toBeCloseTo(0.6, 12);
    raise('VeskPlugin__CursorLockMove', { movementX: 0, movementY: -20, shiftKey: false, altKey: false });
    expect(target.p).toBeCloseTo(0.7, 12);
    knob.dispose();
  });

  it('continues raw movement from where pointer moves left the knob', () => {
    const { target, knob } = knobAt(0.5);
    knob.startDrag(300, false);
    knob.pointerMove(280, false); // 0.6 before the lock took over
    raise('VeskPlugin__CursorLockMove', { movementX: 0, movementY: -10, shiftKey: false, altKey: false });
    expect(target.p).toBeCloseTo(0.65, 12);
    knob.dispose();
  });

  it('rebases raw movement on a Shift change without moving', () => {
    const { target, knob } = knobAt(0.5);
    knob.startDrag(300, false);
    raise('VeskPlugin__CursorLockMove', { movementX: 0, movementY: -20, shiftKey: false, altKey: false });
    raise('VeskPlugin__CursorLockMove', { movementX: 0, movementY: -50, shiftKey: true, altKey: false });
    expect(target.p).toBeCloseTo(0.6, 12);
    raise('VeskPlugin__CursorLockMove', { movementX: 0, movementY: -200, shiftKey: true, altKey: false });
    expect(target.p).toBeCloseTo(0.7, 12);
    knob.dispose();
  });

  it('ends on the lock end event without unlocking again; a late end is ignored', () => {
    const { events, knob } = knobAt(0.5);
    knob.startDrag(300, false);
    raise('VeskPlugin__CursorLockEnd', { shiftKey: false, altKey: false });
    expect(knob.dragging).toBe(false);
    expect(events).toEqual(['begin', 'end']);
    expect(recorder.types()).toEqual(['SetCursorLock']);
    raise('VeskPlugin__CursorLockEnd', { shiftKey: false, altKey: false });
    expect(events).toEqual(['begin', 'end']);
  });
});

describe('wheel', () => {
  it.each([
    ['mouse notch down', { deltaX: 0, deltaY: 100, deltaMode: 0, shiftKey: false, inverted: false }, 1],
    ['small pixel delta', { deltaX: 0, deltaY: -10, deltaMode: 0, shiftKey: false, inverted: false }, -0.5],
    ['lines are whole steps', { deltaX: 0, deltaY: 3, deltaMode: 1, shiftKey: false, inverted: false }, 1],
    ['inverted device', { deltaX: 0, deltaY: 40, deltaMode: 0, shiftKey: false, inverted: true }, -1],
    ['horizontal with Shift', { deltaX: -20, deltaY: 0, deltaMode: 0, shiftKey: true, inverted: false }, -1],
    ['horizontal without Shift', { deltaX: -20, deltaY: 0, deltaMode: 0, shiftKey: false, inverted: false }, 0],
  ])('%s', (_name, input, steps) => {
    expect(wheelSteps(input)).toBe(steps);
  });

  it('one notch changes p by 0.05; a burst is one gesture ending 500 ms after the last notch', () => {
    vi.useFakeTimers();
    try {
      const { target, events, knob } = knobAt(0.5);
      knob.wheel(-1, false);
      expect(target.p).toBeCloseTo(0.55, 12);
      vi.advanceTimersByTime(400);
      knob.wheel(-1, false);
      vi.advanceTimersByTime(499);
      expect(events.filter((e) => e === 'end')).toEqual([]);
      vi.advanceTimersByTime(1);
      expect(events).toEqual(['begin', 'p=0.5500', 'p=0.6000', 'end']);
    } finally {
      vi.useRealTimers();
    }
  });

  it('turns back at once after running into the end of the range', () => {
    const { target, knob } = knobAt(0.98);
    knob.wheel(-1, false); // clamps to 1, start rebased there
    knob.wheel(-1, false);
    knob.wheel(1, false);
    expect(target.p).toBeCloseTo(0.95, 12);
    knob.dispose();
  });

  it('starts no gesture when nothing changes, and a drag ends the burst', () => {
    const { events, knob } = knobAt(1);
    knob.wheel(-1, false);
    expect(events).toEqual([]);
    knob.wheel(1, false);
    knob.startDrag(0, false);
    expect(events).toEqual(['begin', 'p=0.9500', 'end', 'begin']);
    knob.dispose();
  });
});
