// The end-to-end tests read the stores from the page. Only their build sets
// the flag; elsewhere this is removed at build time.
import { useAppStore } from "./stores/app";
import { useConversationStore } from "./stores/conversation/store";
import { useSupportStore } from "./stores/support";
import { useUpdateStore } from "./stores/update";

export function exposeStoresForTests(): void {
  if (import.meta.env.VITE_KAVO_TEST_BUILD === "1") {
    Object.assign(window, { kavoStores: { app: useAppStore, conversation: useConversationStore, support: useSupportStore, update: useUpdateStore } });
  }
}
