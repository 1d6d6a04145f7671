import { onBeforeUnmount, onMounted, type Ref } from "vue";

/**
 * Closes a popup when the pointer goes down anywhere outside `area` while `isOpen()` holds.
 * Listens in the capture phase, so a press that an inner handler stops (a window frame, a menu
 * bar) still closes it; the press then reaches its own target as usual.
 */
export function useOutsidePress(
  area: Readonly<Ref<HTMLElement | null>>,
  isOpen: () => boolean,
  close: () => void,
): void {
  function onPress(event: PointerEvent): void {
    if (!isOpen()) return;
    const target = event.target;
    if (target instanceof Node && area.value?.contains(target)) return;
    close();
  }

  onMounted(() => document.addEventListener("pointerdown", onPress, true));
  onBeforeUnmount(() => document.removeEventListener("pointerdown", onPress, true));
}
