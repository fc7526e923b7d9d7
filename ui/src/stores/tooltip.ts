import { defineStore } from 'pinia';
import { computed, reactive, ref } from 'vue';

export const TOOLTIP_ATTRIBUTE = 'data-vesk-ui-tooltip-target';

export const useTooltip = defineStore('tooltip', () => {
  const texts = reactive(new Map<string, string>());
  const activeId = ref<string | null>(null);
  const activeText = computed(() => (activeId.value === null ? null : (texts.get(activeId.value) ?? null)));

  /** Marks an element as a help target; returns its target id. */
  function register(element: HTMLElement, text: string): string {
    if (!element.id) element.id = String(Math.floor(Math.random() * 2 ** 31));
    element.setAttribute(TOOLTIP_ATTRIBUTE, element.id);
    texts.set(element.id, text);
    return element.id;
  }

  function unregister(id: string): void {
    texts.delete(id);
    if (activeId.value === id) activeId.value = null;
  }

  /** The nearest ancestor of `node` that is a help target with a text, or none. */
  function follow(node: EventTarget | null): void {
    let element = node instanceof Element ? node : null;
    while (element) {
      const id = element.getAttribute(TOOLTIP_ATTRIBUTE);
      if (id !== null && texts.get(id)) {
        activeId.value = id;
        return;
      }
      element = element.parentElement;
    }
    activeId.value = null;
  }

  function clear(): void {
    activeId.value = null;
  }

  return { texts, activeId, activeText, register, unregister, follow, clear };
});

/** Follows pointer and focus in the capture phase, never blocking the events. */
export function trackTooltips(store: ReturnType<typeof useTooltip>): () => void {
  const options = { capture: true, passive: true };
  const onPointer = (e: Event) => store.follow(e.target);
  const onOut = (e: Event) => store.follow((e as MouseEvent).relatedTarget);
  const onFocusOut = (e: Event) => store.follow((e as FocusEvent).relatedTarget);
  const onHidden = () => document.hidden && store.clear();
  const onBlur = () => store.clear();
  const pairs: [EventTarget, string, (e: Event) => void][] = [
    [document, 'mousemove', onPointer],
    [document, 'mouseover', onPointer],
    [document, 'mousedown', onPointer],
    [document, 'mouseup', onPointer],
    [document, 'mouseout', onOut],
    [document, 'focusin', onPointer],
    [document, 'focusout', onFocusOut],
    [document.documentElement, 'mouseleave', onBlur],
    [document, 'visibilitychange', onHidden],
    [window, 'blur', onBlur],
  ];
  for (const [target, type, handler] of pairs) target.addEventListener(type, handler, options);
  return () => {
    for (const [target, type, handler] of pairs) target.removeEventListener(type, handler, options);
  };
}
