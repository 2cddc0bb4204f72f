// Whether the hosted service was last found out of reach, as the commands
// that go to it tell; whoever listens hears when one answers again, so that
// what failed for want of it can be tried again without a click.

// The commands that ask the service (translations too: the service, or the
// provider the settings name, translates).
export const SERVICE_COMMANDS: ReadonlySet<string> = new Set([
  "translate",
  "account_status",
  "send_sign_in_code",
  "register_account",
  "sign_in_with_password",
  "verify_sign_in_code",
  "reset_password",
  "rename_account",
  "change_password",
  "list_devices",
  "remove_device",
  "support_thread",
  "support_unread",
  "support_read",
  "support_send",
  "support_picture",
  "support_signed_out",
  "announcements",
  "check_for_update",
]);

const OUT_OF_REACH: ReadonlySet<string> = new Set(["network", "server_unreachable", "update_network"]);

export interface ServiceReach {
  // A call of the service answered, or failed with `code`.
  answered(): void;
  failed(code: string): void;
  onAnswersAgain(listener: () => void): () => void;
}

export function createServiceReach(): ServiceReach {
  let outOfReach = false;
  const listeners = new Set<() => void>();
  return {
    answered() {
      if (!outOfReach) return;
      outOfReach = false;
      for (const listener of [...listeners]) listener();
    },
    failed(code) {
      if (OUT_OF_REACH.has(code)) outOfReach = true;
    },
    onAnswersAgain(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}
