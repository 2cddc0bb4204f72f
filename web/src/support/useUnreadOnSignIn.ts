// When the account turns from absent to present, the unread count is fetched.
import { useEffect } from "react";
import { useAppStore } from "../stores/app";
import { useSupportStore } from "../stores/support";

export function useUnreadOnSignIn() {
  useEffect(
    () =>
      useAppStore.subscribe((state, previous) => {
        if (state.account && !previous.account) void useSupportStore.getState().refreshUnread();
      }),
    [],
  );
}
