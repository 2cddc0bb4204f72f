// Typed access to the bridge that the shell injects as window.kavoBridge.

export interface BridgeChannel<T> {
  onmessage: (message: T) => void;
}

export interface KavoBridge {
  invoke<T>(name: string, args?: unknown, options?: { headers?: Record<string, string> }): Promise<T>;
  Channel: new <T>() => BridgeChannel<T>;
  listen<T>(event: string, handler: (payload: T) => void): () => void;
}

declare global {
  interface Window {
    kavoBridge?: KavoBridge;
  }
}

export function bridge(): KavoBridge {
  if (!window.kavoBridge) throw new Error("the Kavo bridge is not available");
  return window.kavoBridge;
}
