import type { Directive } from 'vue';
import { useTooltip } from '../stores/tooltip';

// v-help="text": the element's help text for the footer's help line.
export const helpDirective: Directive<HTMLElement, string> = {
  mounted(el, binding) {
    useTooltip().register(el, binding.value);
  },
  updated(el, binding) {
    if (binding.value !== binding.oldValue) useTooltip().register(el, binding.value);
  },
  beforeUnmount(el) {
    useTooltip().unregister(el.id);
  },
};
